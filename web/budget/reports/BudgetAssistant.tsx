// The budget assistant panel: an instruction or up to three dropped quotes go to the model,
// whose proposed changes are screened, shown for review and written only when ticked.
import { useState } from "react";
import {
  Button,
  Card,
  Checkbox,
  formatMoney,
  Input,
  Label,
  Textarea,
} from "../../kit";
import { api } from "../../sync";
import { createLogger } from "../../data/logger";
import {
  actionAmount,
  actionDetail,
  actionTitle,
  applyActions,
  budgetActionSchema,
  budgetContext,
  budgetDocumentPrompt,
  budgetInstructionPrompt,
  combinedLine,
  editQuantity,
  ENTITY_LABELS,
  ITEM_CATEGORIES,
  knownIds,
  preTicked,
  screenProposal,
  type Action,
  type Refusal,
  type Row,
  type Writer,
} from "./assistant";

const log = createLogger("BudgetAssistant");
const MAX_FILES = 3;
const MAX_SIDE = 1500;
type Repo = {
  create: (r: Row) => Promise<unknown>;
  update: (id: string, d: Row) => Promise<unknown>;
  delete: (id: string) => Promise<unknown>;
};
const repo = (entity: string) =>
  (api.entities as unknown as Record<string, Repo>)[entity]!;
const writer: Writer = {
  create: (e, r) => repo(e).create(r),
  update: (e, id, d) => repo(e).update(id, d),
  remove: (e, id) => repo(e).delete(id),
};

const isHeic = (f: File) =>
  /\.hei[cf]$/i.test(f.name) || /image\/hei[cf]/i.test(f.type);

/** An image is converted from HEIC when needed, scaled to 1,500 px at most and sent as JPEG. */
async function fileForModel(
  file: File,
): Promise<{ base64: string; media_type: string }> {
  let blob: Blob = file;
  let type = file.type || "application/pdf";
  if (isHeic(file)) {
    const { default: heic2any } = await import("heic2any");
    const out = await heic2any({
      blob: file,
      toType: "image/jpeg",
      quality: 0.9,
    });
    blob = Array.isArray(out) ? out[0]! : out;
    type = "image/jpeg";
  }
  if (type.startsWith("image/")) {
    const bitmap = await createImageBitmap(blob);
    const scale = Math.min(1, MAX_SIDE / Math.max(bitmap.width, bitmap.height));
    const canvas = document.createElement("canvas");
    canvas.width = Math.round(bitmap.width * scale);
    canvas.height = Math.round(bitmap.height * scale);
    canvas
      .getContext("2d")!
      .drawImage(bitmap, 0, 0, canvas.width, canvas.height);
    blob = await new Promise<Blob>((ok, fail) =>
      canvas.toBlob(
        (b) => (b ? ok(b) : fail(new Error("Image could not be encoded"))),
        "image/jpeg",
        0.85,
      ),
    );
    type = "image/jpeg";
  }
  const bytes = new Uint8Array(await blob.arrayBuffer());
  let s = "";
  for (let i = 0; i < bytes.length; i += 0x8000)
    s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return { base64: btoa(s), media_type: type };
}

/** What the user means by the dropped files: quotes for the budget, or a receipt to record. */
function FileKindPrompt({
  files,
  onQuote,
  onActualExpense,
  onCancel,
}: {
  files: File[];
  onQuote: () => void;
  /** Absent where the page offers no expense shortcut. */
  onActualExpense?: () => void;
  onCancel: () => void;
}) {
  return (
    <div
      className="rounded border p-2 text-sm"
      role="dialog"
      aria-label="What kind of file is this?"
    >
      <p>
        {files.length > 1
          ? "What kind of files are these?"
          : "What kind of file is this?"}
      </p>
      <p className="text-xs">{files.map((f) => f.name).join(", ")}</p>
      <div className="flex gap-2">
        <Button size="sm" onClick={onQuote}>
          Quote / estimate
        </Button>
        <Button
          size="sm"
          variant="outline"
          disabled={files.length > 1 || !onActualExpense}
          title={
            files.length > 1
              ? "Pick one file at a time for expenses"
              : onActualExpense
                ? undefined
                : "Expense flow not available here"
          }
          onClick={() => onActualExpense?.()}
        >
          Actual expense
        </Button>
        <Button size="sm" variant="ghost" onClick={onCancel}>
          Cancel
        </Button>
      </div>
      <p className="text-xs text-muted-foreground">
        Quote = forecast for the budget. Expense = a receipt you&apos;ve already
        paid.
      </p>
    </div>
  );
}

/** The name and category of the one line the ticked items are combined into. */
function CombineFields({
  name,
  setName,
  category,
  setCategory,
  ticked,
  tickedTotal,
}: {
  name: string;
  setName: (name: string) => void;
  category: string;
  setCategory: (category: string) => void;
  ticked: number;
  tickedTotal: number;
}) {
  return (
    <div className="grid grid-cols-2 gap-2 text-sm">
      <div>
        <Label htmlFor="ba-name">Name</Label>
        <Input
          id="ba-name"
          placeholder="e.g. Backline Hire"
          value={name}
          onChange={(e) => setName(e.target.value)}
        />
      </div>
      <div>
        <Label htmlFor="ba-cat">Category</Label>
        <select
          id="ba-cat"
          className="w-full border"
          value={category}
          onChange={(e) => setCategory(e.target.value)}
        >
          {ITEM_CATEGORIES.map((c) => (
            <option key={c.value} value={c.value}>
              {c.label}
            </option>
          ))}
        </select>
      </div>
      <p className="col-span-2">
        {ticked} item(s) · total {formatMoney(tickedTotal)} → will be added as 1
        line
      </p>
    </div>
  );
}

/** One proposed change: its tick, what it does, how sure the model was, its quantity. */
function ProposedAction({
  action: a,
  ticked,
  onTick,
  onQuantity,
}: {
  action: Action;
  ticked: boolean;
  onTick: (on: boolean) => void;
  onQuantity: (quantity: number) => void;
}) {
  const c = a.confidence;
  const editable =
    a.entity === "BudgetLineItem" || a.entity === "AccommodationLineItem";
  return (
    <div
      className="flex items-start gap-2 rounded border p-2 text-sm"
      data-testid="assistant-action"
    >
      <Checkbox
        aria-label={`Apply ${actionTitle(a)}`}
        checked={ticked}
        onCheckedChange={(v) => onTick(v === true)}
      />
      <div className="flex-1">
        <div>
          <span className="text-xs">
            {a.type === "create" ? "" : `${a.type} · `}
            {ENTITY_LABELS[a.entity]}
          </span>{" "}
          {c !== undefined && (
            <span
              title="AI confidence in this extraction — higher means the AI is more sure about category, amount and structure."
              className={
                c >= 85
                  ? "text-green-700"
                  : c >= 70
                    ? "text-amber-700"
                    : "text-red-700"
              }
            >
              {c}%
            </span>
          )}{" "}
          {a.is_alternative && (
            <span title="One of several alternative options. Pick the one you want to book.">
              pick one
            </span>
          )}
        </div>
        <strong>{actionTitle(a)}</strong>
        <div className="text-xs">{actionDetail(a)}</div>
        {editable && a.type !== "delete" && (
          <label className="text-xs">
            {a.entity === "BudgetLineItem" ? "Qty" : "Rooms"}{" "}
            <input
              className="w-16 border"
              type="number"
              step="1"
              value={String(
                (a.entity === "BudgetLineItem"
                  ? a.data?.quantity
                  : a.data?.number_of_rooms) ?? "",
              )}
              onChange={(e) => onQuantity(Number(e.target.value))}
            />
          </label>
        )}
        {a.source_snippet && (
          <div className="text-xs italic">
            From: &quot;{a.source_snippet}&quot;
          </div>
        )}
      </div>
      <div>{formatMoney(actionAmount(a))}</div>
    </div>
  );
}

export interface BudgetAssistantProps {
  tourId: string;
  tour: Row;
  scenarioId: string | null;
  /** Every line and income of the tour, all scenarios. */
  lists: {
    salaries: Row[];
    accommodations: Row[];
    budget_items: Row[];
    bus_expenses: Row[];
    incomes: Row[];
  };
  onWritten: () => void;
  /** Records one dropped file as an actual expense through the page's expense shortcut. */
  onActualExpense?: (file: File) => void;
}

export function BudgetAssistant({
  tourId,
  tour,
  scenarioId,
  lists,
  onWritten,
  onActualExpense,
}: BudgetAssistantProps) {
  const [text, setText] = useState("");
  const [status, setStatus] = useState<string | null>(null);
  const [actions, setActions] = useState<Action[] | null>(null);
  const [refused, setRefused] = useState<Refusal[]>([]);
  const [summary, setSummary] = useState("");
  const [ticks, setTicks] = useState<boolean[]>([]);
  const [combine, setCombine] = useState(false);
  const [name, setName] = useState("");
  const [category, setCategory] = useState("production_expenses");
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState<{ text: string; ok: boolean } | null>(
    null,
  );
  const [files, setFiles] = useState<File[] | null>(null);

  const show = (proposal: {
    actions: Action[];
    refused: Refusal[];
    summary: string;
  }) => {
    setActions(proposal.actions);
    setRefused(proposal.refused);
    setSummary(proposal.summary);
    setTicks(proposal.actions.map(preTicked));
  };
  const ctx = () => budgetContext(tour, lists);

  const suggest = async () => {
    setStatus("Analysing instruction...");
    setResult(null);
    try {
      const c = ctx();
      const answer = await api.integrations.Core.InvokeLLM({
        prompt: budgetInstructionPrompt(text, c, new Date().getFullYear()),
        response_json_schema: budgetActionSchema,
      });
      const p = screenProposal(answer, knownIds(c));
      if (p.actions.length === 0 && p.refused.length === 0) {
        setStatus(
          p.summary || "AI did not propose any changes. Try rephrasing.",
        );
        return;
      }
      show(p);
      setStatus(null);
    } catch (e) {
      setStatus(`Error: ${e instanceof Error ? e.message : String(e)}`);
    }
  };

  const analyseFiles = async (list: File[]) => {
    setFiles(null);
    if (list.length > MAX_FILES) {
      setStatus("Please drop 3 files or fewer at once.");
      return;
    }
    const known = knownIds(ctx());
    const all: Action[] = [];
    const no: Refusal[] = [];
    const notes: string[] = [];
    try {
      for (const [i, f] of list.entries()) {
        setStatus(`Analysing file ${i + 1} of ${list.length}...`);
        const answer = await api.integrations.Core.InvokeLLM({
          prompt: budgetDocumentPrompt(new Date().getFullYear()),
          response_json_schema: budgetActionSchema,
          inline_image: await fileForModel(f),
        });
        const p = screenProposal(answer, known);
        all.push(...p.actions);
        no.push(...p.refused);
        if (p.summary) notes.push(`${f.name}: ${p.summary}`);
      }
      if (all.length === 0) {
        setStatus(
          notes.length > 0
            ? `No budget items extracted. AI said: "${notes.join(" • ")}". Try a clearer image, or rephrase as a text instruction.`
            : "No budget items found. Try a clearer image, or rephrase as a text instruction.",
        );
        return;
      }
      show({
        actions: all,
        refused: no,
        summary:
          notes.join(" • ") ||
          `Found ${all.length} item(s) across ${list.length} file(s).`,
      });
      setStatus(null);
    } catch (e) {
      log.warn("file analysis failed", e);
      setStatus(`Error: ${e instanceof Error ? e.message : String(e)}`);
    }
  };

  const clear = () => {
    setActions(null);
    setRefused([]);
    setTicks([]);
    setSummary("");
  };

  const apply = async () => {
    if (!actions) return;
    setBusy(true);
    try {
      const where = { tourId, scenarioId };
      let written = 0;
      let failed = 0;
      let message: string;
      if (combine) {
        try {
          await writer.create(
            "BudgetLineItem",
            combinedLine(actions, ticks, name, category, where),
          );
          written = 1;
        } catch (e) {
          log.warn("grouped line not written", e);
          failed = 1;
        }
        message = `Added ${written} grouped line${failed ? ` (${failed} failed)` : ""}`;
      } else {
        const r = await applyActions(actions, ticks, where, writer);
        ({ written, failed, message } = r);
      }
      setResult({ text: message, ok: written > 0 });
      if (written > 0) onWritten();
      if (failed === 0) {
        clear();
        setText("");
        if (combine) {
          setName("");
          setCombine(false);
        }
      }
    } finally {
      setBusy(false);
    }
  };

  const ticked = ticks.filter(Boolean).length;
  const tickedTotal = actions
    ? actions.reduce((p, a, i) => (ticks[i] ? p + actionAmount(a) : p), 0)
    : 0;
  return (
    <Card
      className="flex flex-col gap-2 p-4"
      data-testid="budget-assistant"
      onDragOver={(e) => e.preventDefault()}
      onDrop={(e) => {
        e.preventDefault();
        setFiles([...e.dataTransfer.files]);
      }}
    >
      <h3 className="font-semibold">Budget Assistant</h3>
      <Textarea
        aria-label="Budget instruction"
        placeholder="Add a merch seller for 10 shows at £250"
        value={text}
        onChange={(e) => setText(e.target.value)}
      />
      <div className="flex gap-2">
        <Button size="sm" disabled={!text.trim()} onClick={() => suggest()}>
          Suggest changes
        </Button>
        <label className="cursor-pointer text-sm underline">
          Choose files
          <input
            type="file"
            multiple
            className="hidden"
            accept=".pdf,.png,.jpg,.jpeg,.heic"
            onChange={(e) => setFiles([...(e.target.files ?? [])])}
          />
        </label>
      </div>
      {status && <p className="text-sm">{status}</p>}
      {files && (
        <FileKindPrompt
          files={files}
          onQuote={() => analyseFiles(files)}
          onActualExpense={
            onActualExpense
              ? () => {
                  onActualExpense(files[0]);
                  setFiles(null);
                }
              : undefined
          }
          onCancel={() => setFiles(null)}
        />
      )}
      {actions && actions.length === 0 && (
        <div className="text-sm">
          <p>
            The AI didn&apos;t find any budget items in what you sent. Try a
            clearer image or rephrase your instruction.
          </p>
          <Button size="sm" variant="outline" onClick={clear}>
            Dismiss
          </Button>
        </div>
      )}
      {refused.length > 0 && (
        <div className="text-sm text-red-700" data-testid="assistant-refused">
          Not shown — outside this tour&apos;s budget:{" "}
          {refused.map((r) => r.reason).join("; ")}
        </div>
      )}
      {actions && actions.length > 0 && (
        <div className="flex flex-col gap-2" data-testid="assistant-review">
          <p className="text-sm">
            {summary || `Found ${actions.length} item(s).`}
          </p>
          {actions.length > 1 && (
            <label className="flex items-center gap-2 text-sm">
              <Checkbox
                checked={combine}
                onCheckedChange={(v) => setCombine(v === true)}
              />
              Combine all selected items into a single budget line
            </label>
          )}
          {combine && (
            <CombineFields
              name={name}
              setName={setName}
              category={category}
              setCategory={setCategory}
              ticked={ticked}
              tickedTotal={tickedTotal}
            />
          )}
          <div className="flex items-center gap-2 text-sm">
            <Button
              size="sm"
              variant="outline"
              onClick={() => setTicks(actions.map(() => true))}
            >
              Select all
            </Button>
            {ticked} of {actions.length} selected
          </div>
          {actions.map((a, i) => (
            <ProposedAction
              key={i}
              action={a}
              ticked={!!ticks[i]}
              onTick={(on) => setTicks(ticks.map((t, k) => (k === i ? on : t)))}
              onQuantity={(q) =>
                setActions(
                  actions.map((x, k) => (k === i ? editQuantity(x, q) : x)),
                )
              }
            />
          ))}
          <div className="flex gap-2">
            <Button size="sm" variant="outline" onClick={clear}>
              Cancel
            </Button>
            <Button
              size="sm"
              disabled={busy || ticked === 0 || (combine && !name.trim())}
              onClick={() => apply()}
            >
              {busy
                ? "Adding..."
                : combine
                  ? "Add 1 grouped line"
                  : `Add ${ticked} item(s)`}
            </Button>
          </div>
        </div>
      )}
      {result && (
        <p
          className={`text-sm ${result.ok ? "text-green-700" : "text-orange-600"}`}
        >
          {result.text}
        </p>
      )}
    </Card>
  );
}
