import { useQueryClient } from "@tanstack/react-query";
import {
  ChevronDown,
  ChevronRight,
  Copy,
  Drama,
  FileText,
  Mic,
  Music,
  Pencil,
  Plus,
  Sparkles,
  Trash2,
  X,
} from "lucide-react";
import { useState } from "react";
import {
  AlertDialog,
  AlertDialogCancel,
  AlertDialogContent,
  AlertDialogDescription,
  AlertDialogFooter,
  AlertDialogHeader,
  AlertDialogTitle,
  Badge,
  Button,
  Dialog,
  DialogContent,
  DialogDescription,
  DialogHeader,
  DialogTitle,
  Input,
  Tabs,
  TabsContent,
  TabsList,
  TabsTrigger,
  toast,
  selectClass,
  SelectField,
  TextField,
  allOrNone,
  useOnce,
} from "../../kit";
import { createLogger } from "../../data/logger";
import { api } from "../../sync";
import { refreshBudget, refreshTemplates, useBudgetTemplates } from "../data";
import {
  duplicateTemplate,
  emptyTemplateCategories,
  newTemplateItem,
  planTemplateApply,
  sortTemplates,
  TEMPLATE_APPLIES_TO,
  TEMPLATE_COST_TYPES,
  TEMPLATE_CURRENCIES,
  templateAppliedMessage,
  templateBadges,
  templateItemCount,
  type TemplateCategory,
  type TemplateRow,
} from "../templates";

const log = createLogger("TemplateSelector");
const manageLog = createLogger("TemplateManager");

const ICONS: Record<string, typeof FileText> = {
  "a0000000-0000-0000-0000-000000000001": FileText,
  "a0000000-0000-0000-0000-000000000002": Sparkles,
  "a0000000-0000-0000-0000-000000000003": Music,
  "a0000000-0000-0000-0000-000000000004": Drama,
  "a0000000-0000-0000-0000-000000000005": Mic,
};

function useSortedTemplates() {
  const all = sortTemplates(
    (useBudgetTemplates().data ?? []) as unknown as TemplateRow[],
  );
  return {
    all,
    system: all.filter((t) => t.is_system_template),
    own: all.filter((t) => !t.is_system_template),
  };
}

function TemplateCard({
  template,
  onChoose,
}: {
  template: TemplateRow;
  onChoose: () => void;
}) {
  const Icon = (template.is_system_template && ICONS[template.id]) || FileText;
  const badges = templateBadges(template);
  return (
    <button
      type="button"
      className="flex w-full flex-col gap-1 rounded border p-3 text-left hover:bg-muted"
      onClick={onChoose}
      data-testid="template-card"
    >
      <div className="flex items-center gap-2">
        <Icon className="h-4 w-4" />
        <span className="font-medium">{String(template.name ?? "")}</span>
        <Badge variant="secondary">{templateItemCount(template)} items</Badge>
      </div>
      {template.description && (
        <p className="text-sm text-muted-foreground">{template.description}</p>
      )}
      <div className="flex flex-wrap gap-1">
        {badges.shown.map((b) => (
          <Badge key={b} variant="outline">
            {b}
          </Badge>
        ))}
        {template.is_system_template && badges.more > 0 && (
          <Badge variant="outline">+{badges.more} more</Badge>
        )}
      </div>
    </button>
  );
}

/** Pre-fills the selected scenario with a template's lines, skipping the ones it already has. */
export function ApplyTemplateDialog({
  open,
  onOpenChange,
  tourId,
  scenarioId,
  onTemplateApplied,
  existingItemCount,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  tourId: string;
  scenarioId: string | null;
  onTemplateApplied?: (created: number, skipped: number) => void;
  existingItemCount: number;
}) {
  const qc = useQueryClient();
  const { all, system, own } = useSortedTemplates();
  const [pending, setPending] = useState<TemplateRow | null>(null);

  // One apply at a time: a second press while the first runs would read the budget before the
  // first one's lines are in it, and add every line again.
  const { run: apply, busy: applying } = useOnce(
    async (template: TemplateRow) => {
      try {
        const match = { tour_id: tourId, scenario_id: scenarioId };
        const [lines, salaries] = await Promise.all([
          api.entities.BudgetLineItem.filter(match),
          api.entities.SalaryLineItem.filter(match),
        ]);
        const plan = planTemplateApply(template, tourId, scenarioId, {
          lines: lines as Record<string, unknown>[],
          salaries: salaries as Record<string, unknown>[],
        });
        // The template's lines stand together: when one fails, those made so far are taken back.
        await allOrNone(
          async (step) => {
            const create = (
              entity: "SalaryLineItem" | "BudgetLineItem",
              row: Record<string, unknown>,
            ) => {
              const id = crypto.randomUUID();
              return step(
                () => api.entities[entity].create({ ...row, id }),
                () => api.entities[entity].delete(id),
              );
            };
            for (const s of plan.salaries) await create("SalaryLineItem", s);
            for (const l of plan.lines) await create("BudgetLineItem", l);
          },
          (e) => log.error("A half-applied template was not taken back:", e),
        );
        refreshBudget(qc, tourId);
        const created = plan.salaries.length + plan.lines.length;
        if (plan.skipped.length > 0)
          log.info("skipped duplicate template items", plan.skipped);
        toast({
          title: "Template applied",
          description: templateAppliedMessage(created, plan.skipped.length),
        });
        onTemplateApplied?.(created, plan.skipped.length);
        setPending(null);
        onOpenChange(false);
      } catch (e) {
        log.error("Failed to apply template:", e);
        toast({
          title: "Failed to apply template",
          description: e instanceof Error ? e.message : String(e),
          variant: "destructive",
        });
        // Whatever was taken back leaves the page's lists too.
        refreshBudget(qc, tourId);
      }
    },
  );

  const choose = (t: TemplateRow) => {
    if (existingItemCount > 0) setPending(t);
    else void apply(t);
  };

  return (
    <>
      <Dialog open={open} onOpenChange={onOpenChange}>
        <DialogContent className="max-h-[90vh] max-w-2xl overflow-y-auto">
          <DialogHeader>
            <DialogTitle>Apply Budget Template</DialogTitle>
            <DialogDescription>
              Choose a template to pre-populate your budget with common line
              items. You can edit values after applying.
            </DialogDescription>
          </DialogHeader>
          {all.length === 0 ? (
            <div className="py-6 text-center">
              <p className="font-medium">No templates available</p>
              <p className="text-sm text-muted-foreground">
                Templates will appear here once created
              </p>
            </div>
          ) : (
            <>
              {system.length > 0 && (
                <section className="flex flex-col gap-2">
                  <h3 className="font-semibold">Pre-built Templates</h3>
                  {system.map((t) => (
                    <TemplateCard
                      key={t.id}
                      template={t}
                      onChoose={() => choose(t)}
                    />
                  ))}
                </section>
              )}
              {own.length > 0 && (
                <section className="flex flex-col gap-2">
                  <h3 className="font-semibold">Your Templates</h3>
                  {own.map((t) => (
                    <TemplateCard
                      key={t.id}
                      template={t}
                      onChoose={() => choose(t)}
                    />
                  ))}
                </section>
              )}
            </>
          )}
        </DialogContent>
      </Dialog>
      <AlertDialog
        open={!!pending}
        onOpenChange={(o) => !o && setPending(null)}
      >
        <AlertDialogContent>
          <AlertDialogHeader>
            <AlertDialogTitle>Apply Template?</AlertDialogTitle>
            <AlertDialogDescription>
              Your budget already has {existingItemCount} line items. The
              template has {pending ? templateItemCount(pending) : 0} items.
            </AlertDialogDescription>
          </AlertDialogHeader>
          <ul className="list-disc pl-5 text-sm">
            <li>Existing budget items will be preserved</li>
            <li>
              Duplicate items (same description in same category) will be
              skipped automatically
            </li>
          </ul>
          <AlertDialogFooter>
            <AlertDialogCancel>Cancel</AlertDialogCancel>
            <Button
              disabled={applying}
              onClick={() => pending && apply(pending)}
            >
              {applying ? "Applying..." : "Apply Template"}
            </Button>
          </AlertDialogFooter>
        </AlertDialogContent>
      </AlertDialog>
    </>
  );
}

interface Draft {
  name: string;
  description: string;
  currency: string;
  includes_vat: boolean;
  categories: TemplateCategory[];
}

const newDraft = (): Draft => ({
  name: "",
  description: "",
  currency: "GBP",
  includes_vat: true,
  categories: emptyTemplateCategories(),
});

/** Creates, edits, duplicates and deletes the user's own templates. */
export function ManageTemplatesDialog({
  open,
  onOpenChange,
  artistId,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  artistId: string | null;
}) {
  const qc = useQueryClient();
  const { system, own } = useSortedTemplates();
  const [tab, setTab] = useState("list");
  const [draft, setDraft] = useState<Draft>(newDraft);
  const [editingId, setEditingId] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [deleting, setDeleting] = useState<TemplateRow | null>(null);

  const reset = () => {
    setDraft(newDraft());
    setEditingId(null);
    setTab("list");
  };
  const save = async () => {
    if (!draft.name.trim()) return;
    setSaving(true);
    try {
      const record = {
        name: draft.name.trim(),
        description: draft.description.trim(),
        currency: draft.currency,
        includes_vat: draft.includes_vat,
        is_system_template: false,
        artist_id: artistId,
        template_data: { categories: draft.categories },
      };
      if (editingId)
        await api.entities.BudgetTemplate.update(editingId, record);
      else await api.entities.BudgetTemplate.create(record);
      refreshTemplates(qc);
      reset();
    } catch (e) {
      manageLog.error("Failed to save template:", e);
    } finally {
      setSaving(false);
    }
  };
  const duplicate = async (t: TemplateRow) => {
    try {
      await api.entities.BudgetTemplate.create(duplicateTemplate(t, artistId));
      refreshTemplates(qc);
    } catch (e) {
      manageLog.error("Failed to save template:", e);
    }
  };
  const edit = (t: TemplateRow) => {
    setEditingId(t.id);
    setDraft({
      name: String(t.name ?? ""),
      description: String(t.description ?? ""),
      currency: t.currency || "GBP",
      includes_vat: t.includes_vat ?? true,
      categories: structuredClone(t.template_data?.categories ?? []),
    });
    setTab("edit");
  };
  const remove = async () => {
    if (!deleting) return;
    await api.entities.BudgetTemplate.delete(deleting.id);
    setDeleting(null);
    refreshTemplates(qc);
  };

  return (
    <>
      <Dialog open={open} onOpenChange={onOpenChange}>
        <DialogContent className="max-h-[90vh] max-w-3xl overflow-y-auto">
          <DialogHeader>
            <DialogTitle>Budget Templates</DialogTitle>
            <DialogDescription>
              Create and manage your custom budget templates
            </DialogDescription>
          </DialogHeader>
          <Tabs value={tab} onValueChange={setTab}>
            <TabsList>
              <TabsTrigger value="list">My Templates</TabsTrigger>
              <TabsTrigger value="edit">
                {editingId ? "Edit Template" : "Create Template"}
              </TabsTrigger>
            </TabsList>
            <TabsContent value="list" className="flex flex-col gap-3">
              <Button
                onClick={() => {
                  setDraft(newDraft());
                  setEditingId(null);
                  setTab("edit");
                }}
              >
                <Plus className="h-4 w-4" /> Create New Template
              </Button>
              <h3 className="font-semibold">Your Templates ({own.length})</h3>
              {own.length === 0 ? (
                <div className="text-center text-sm">
                  <p className="font-medium">No custom templates yet</p>
                  <p className="text-muted-foreground">
                    Create one or duplicate from a pre-built template
                  </p>
                </div>
              ) : (
                own.map((t) => (
                  <div
                    key={t.id}
                    className="flex items-start justify-between gap-2 rounded border p-2"
                    data-testid="own-template"
                  >
                    <div>
                      <div className="font-medium">{String(t.name ?? "")}</div>
                      {t.description && (
                        <div className="text-sm text-muted-foreground">
                          {t.description}
                        </div>
                      )}
                      <div className="text-xs">
                        {templateItemCount(t)} items · {t.currency || "GBP"}
                      </div>
                    </div>
                    <div className="flex gap-1">
                      <Button
                        size="sm"
                        variant="ghost"
                        title="Edit template"
                        onClick={() => edit(t)}
                      >
                        <Pencil className="h-4 w-4" />
                      </Button>
                      <Button
                        size="sm"
                        variant="ghost"
                        title="Duplicate template"
                        onClick={() => duplicate(t)}
                      >
                        <Copy className="h-4 w-4" />
                      </Button>
                      <Button
                        size="sm"
                        variant="ghost"
                        title="Delete template"
                        onClick={() => setDeleting(t)}
                      >
                        <Trash2 className="h-4 w-4" />
                      </Button>
                    </div>
                  </div>
                ))
              )}
              {system.length > 0 && (
                <section className="flex flex-col gap-2">
                  <h3 className="font-semibold">
                    Duplicate from Pre-built Templates
                  </h3>
                  <p className="text-sm text-muted-foreground">
                    Start from a system template and customize it to your needs
                  </p>
                  {system.map((t) => (
                    <div
                      key={t.id}
                      className="flex items-center justify-between rounded border p-2"
                    >
                      <span>
                        {String(t.name ?? "")}{" "}
                        <span className="text-xs text-muted-foreground">
                          {templateItemCount(t)} items
                        </span>
                      </span>
                      <Button
                        size="sm"
                        variant="outline"
                        onClick={() => duplicate(t)}
                      >
                        Duplicate
                      </Button>
                    </div>
                  ))}
                </section>
              )}
            </TabsContent>
            <TabsContent value="edit">
              <TemplateEditor
                draft={draft}
                setDraft={setDraft}
                editing={!!editingId}
                saving={saving}
                onSave={() => save()}
                onCancel={reset}
              />
            </TabsContent>
          </Tabs>
        </DialogContent>
      </Dialog>
      <AlertDialog
        open={!!deleting}
        onOpenChange={(o) => !o && setDeleting(null)}
      >
        <AlertDialogContent>
          <AlertDialogHeader>
            <AlertDialogTitle>Delete Template?</AlertDialogTitle>
            <AlertDialogDescription>
              This action cannot be undone. The template will be permanently
              deleted.
            </AlertDialogDescription>
          </AlertDialogHeader>
          <AlertDialogFooter>
            <AlertDialogCancel>Cancel</AlertDialogCancel>
            <Button variant="destructive" onClick={() => remove()}>
              Delete
            </Button>
          </AlertDialogFooter>
        </AlertDialogContent>
      </AlertDialog>
    </>
  );
}

function TemplateEditor({
  draft,
  setDraft,
  editing,
  saving,
  onSave,
  onCancel,
}: {
  draft: Draft;
  setDraft: (f: (d: Draft) => Draft) => void;
  editing: boolean;
  saving: boolean;
  onSave: () => void;
  onCancel: () => void;
}) {
  const [openKeys, setOpenKeys] = useState<Set<string>>(new Set());
  const set =
    <K extends keyof Draft>(k: K) =>
    (v: Draft[K]) =>
      setDraft((d) => ({ ...d, [k]: v }));
  const changeCategory = (
    index: number,
    change: (c: TemplateCategory) => TemplateCategory,
  ) =>
    setDraft((d) => ({
      ...d,
      categories: d.categories.map((c, i) => (i === index ? change(c) : c)),
    }));
  const toggle = (key: string, on?: boolean) =>
    setOpenKeys((s) => {
      const next = new Set(s);
      if (on ?? !next.has(key)) next.add(key);
      else next.delete(key);
      return next;
    });
  const total = draft.categories.reduce((n, c) => n + c.items.length, 0);

  return (
    <div className="flex flex-col gap-3">
      <TextField
        id="template-name"
        label="Template Name *"
        placeholder="e.g., My Tour Budget"
        value={draft.name}
        onValue={set("name")}
      />
      <TextField
        id="template-description"
        label="Description"
        placeholder="Brief description of when to use this template"
        value={draft.description}
        onValue={set("description")}
      />
      <div className="grid grid-cols-2 gap-2">
        <SelectField
          id="template-currency"
          label="Default Currency"
          value={draft.currency}
          onValue={set("currency")}
          options={TEMPLATE_CURRENCIES}
        />
        <SelectField
          id="template-vat"
          label="VAT Treatment"
          value={draft.includes_vat ? "vat" : "none"}
          onValue={(v) => set("includes_vat")(v === "vat")}
          options={[
            { value: "vat", label: "Include VAT (20%)" },
            { value: "none", label: "No VAT" },
          ]}
        />
      </div>
      <h4 className="font-medium">Line Items ({total} total)</h4>
      {draft.categories.map((c, ci) => {
        const isOpen = openKeys.has(c.key);
        return (
          <div
            key={c.key}
            className="rounded border"
            data-testid="template-category"
          >
            <div className="flex items-center justify-between p-2">
              <button
                type="button"
                className="flex flex-1 items-center gap-1 text-left"
                onClick={() => toggle(c.key)}
              >
                {isOpen ? (
                  <ChevronDown className="h-4 w-4" />
                ) : (
                  <ChevronRight className="h-4 w-4" />
                )}
                {c.label} <Badge variant="secondary">{c.items.length}</Badge>
              </button>
              <Button
                size="sm"
                variant="ghost"
                title={`Add item to ${c.label}`}
                onClick={() => {
                  changeCategory(ci, (cat) => ({
                    ...cat,
                    items: [...cat.items, newTemplateItem()],
                  }));
                  toggle(c.key, true);
                }}
              >
                <Plus className="h-4 w-4" />
              </Button>
            </div>
            {isOpen && (
              <div className="flex flex-col gap-2 p-2">
                {c.items.length === 0 && (
                  <p className="text-sm text-muted-foreground">
                    No items. Click + to add.
                  </p>
                )}
                {c.items.map((item, ii) => {
                  const setItem = (patch: Partial<typeof item>) =>
                    changeCategory(ci, (cat) => ({
                      ...cat,
                      items: cat.items.map((it, j) =>
                        j === ii ? { ...it, ...patch } : it,
                      ),
                    }));
                  return (
                    <div key={ii} className="flex flex-wrap items-center gap-2">
                      <Input
                        aria-label="Description"
                        placeholder="Description"
                        className="min-w-40 flex-1"
                        value={item.description}
                        onChange={(e) =>
                          setItem({ description: e.target.value })
                        }
                      />
                      <Input
                        aria-label="Cost"
                        placeholder="Cost"
                        type="number"
                        className="w-24"
                        value={item.unit_cost}
                        onChange={(e) => {
                          const n = Number(e.target.value);
                          setItem({ unit_cost: Number.isFinite(n) ? n : 0 });
                        }}
                      />
                      <select
                        aria-label="Cost type"
                        className={selectClass}
                        value={item.cost_type}
                        onChange={(e) => setItem({ cost_type: e.target.value })}
                      >
                        {TEMPLATE_COST_TYPES.map((o) => (
                          <option key={o.value} value={o.value}>
                            {o.label}
                          </option>
                        ))}
                      </select>
                      <select
                        aria-label="Applies to"
                        className={selectClass}
                        value={item.applies_to}
                        onChange={(e) =>
                          setItem({ applies_to: e.target.value })
                        }
                      >
                        {TEMPLATE_APPLIES_TO.map((o) => (
                          <option key={o.value} value={o.value}>
                            {o.label}
                          </option>
                        ))}
                      </select>
                      <Button
                        size="sm"
                        variant="ghost"
                        title="Remove item"
                        onClick={() =>
                          changeCategory(ci, (cat) => ({
                            ...cat,
                            items: cat.items.filter((_, j) => j !== ii),
                          }))
                        }
                      >
                        <X className="h-4 w-4" />
                      </Button>
                    </div>
                  );
                })}
              </div>
            )}
          </div>
        );
      })}
      <div className="flex justify-end gap-2">
        <Button variant="outline" onClick={onCancel}>
          Cancel
        </Button>
        <Button disabled={!draft.name.trim() || saving} onClick={onSave}>
          {saving ? "Saving..." : editing ? "Update Template" : "Save Template"}
        </Button>
      </div>
    </div>
  );
}
