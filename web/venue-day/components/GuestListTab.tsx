import { useEffect, useRef, useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import {
  Button,
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuTrigger,
  Input,
  Label,
  RichTextDisplay,
  RichTextEditor,
  savePdf,
  saveCsv,
  savedOrThrow,
  toast,
  useConfirm,
} from "../../kit";
import { createLogger } from "../../data/logger";
import { isManager, selectedByEmail, visibleByEmail } from "../access";
import { dayListKey, repo, useDayList, useRefresh } from "../data";
import type { DayContext } from "../dayContext";
import {
  exportFileName,
  exportRows,
  guestCsv,
  guestFigures,
  guestPdf,
  parseCap,
} from "../guestList";
import {
  entryOf,
  GUEST_PRIORITIES,
  GUEST_STATUSES,
  PASS_TYPES,
  PAYMENT_STATUSES,
  type Row,
} from "../vocabulary";
import { FamilyBadge } from "./icons";
import { PhoneLink } from "./PhoneLink";
import { SELECT_SOMEONE, VisibilitySelector } from "./VisibilitySelector";

const log = createLogger("GuestList");

/** How long after an addition the list is read again, so the backend's copy replaces ours. */
const REREAD_AFTER_ADD_MS = 1_500;
const select = "w-full rounded border p-2 text-slate-900";

interface GuestForm {
  guest_name: string;
  pass_type: string;
  priority: string;
  plus_ones: string;
  payment_status: string;
  contact_email: string;
  contact_phone: string;
  notes: string;
  mode: string;
  ids: string[];
  /** Addresses of `visible_to` that no offered user has; kept while the entry stays restricted. */
  others: string[];
}
const empty = (): GuestForm => ({
  guest_name: "",
  pass_type: "guest_list",
  priority: "normal",
  plus_ones: "",
  payment_status: "comp",
  contact_email: "",
  contact_phone: "",
  notes: "",
  mode: "everyone",
  ids: [],
  others: [],
});

export function GuestListTab({ ctx }: { ctx: DayContext }) {
  const { tourId, venueId, user, users, permission, tour, date } = ctx;
  const guestAdmin = user.role === "admin" || permission === "admin";
  const manager = isManager(permission);
  const confirm = useConfirm();
  const refresh = useRefresh();
  const queryClient = useQueryClient();
  const entries = useDayList("GuestListEntry", tourId, venueId, { live: true });
  const rereadTimer = useRef<ReturnType<typeof setTimeout>>();
  useEffect(() => () => clearTimeout(rereadTimer.current), []);
  const limits = useDayList("GuestListLimit", tourId, venueId);
  const limit = limits.data?.[0] ?? null;
  const all = entries.data ?? [];
  const visible = all.filter((g) => visibleByEmail(g, user.email));
  // Counted over the entries shown: a figure must not reveal guests listed for other people.
  const figures = guestFigures(visible, limit);
  const [capText, setCapText] = useState(String(figures.cap));
  useEffect(() => setCapText(String(figures.cap)), [figures.cap]);
  const [form, setForm] = useState<GuestForm | null>(null);
  const [editing, setEditing] = useState<string | null>(null);
  const set = (p: Partial<GuestForm>) =>
    setForm((f) => (f ? { ...f, ...p } : f));
  const email = (user.email ?? "").toLowerCase();
  const mine = (g: Row) => String(g.requested_by ?? "").toLowerCase() === email;

  const saveCap = async () => {
    const cap = parseCap(capText);
    if (cap === null) {
      toast({
        variant: "destructive",
        title: "The guest cap must be a whole number of at least 1",
      });
      setCapText(String(figures.cap));
      return;
    }
    if (cap === figures.cap) return;
    if (limit)
      await repo("GuestListLimit").update(limit.id, { max_guests: cap });
    else
      await repo("GuestListLimit").create({
        tour_id: tourId,
        venue_id: venueId,
        max_guests: cap,
      });
    await refresh("GuestListLimit");
  };

  const save = async () => {
    if (!form) return;
    const restricted = form.mode === "selected_users";
    if (restricted && form.ids.length === 0 && form.others.length === 0) {
      window.alert(SELECT_SOMEONE);
      return;
    }
    const visibleTo = restricted
      ? [
          ...users
            .filter((u) => form.ids.includes(u.id))
            .map((u) => String(u.email)),
          ...form.others,
        ]
      : [];
    const plus = Number.parseInt(form.plus_ones, 10);
    const fields = {
      guest_name: form.guest_name,
      pass_type: form.pass_type,
      priority: form.priority,
      plus_ones: Number.isFinite(plus) && plus > 0 ? plus : 0,
      contact_email: form.contact_email,
      contact_phone: form.contact_phone,
      payment_status: form.payment_status,
      notes: form.notes,
      visible_to: visibleTo,
    };
    if (editing) {
      const shown = all.find((g) => g.id === editing);
      const typed = form;
      setForm(null);
      setEditing(null);
      if (!shown) return;
      const saved = await changeAtOnce(
        shown,
        { ...shown, ...fields },
        () => repo("GuestListEntry").update(shown.id, fields),
        "Could not save the guest",
      );
      // What was typed comes back in the form, so it can be saved again.
      if (!saved) {
        setEditing(shown.id);
        setForm(typed);
      }
      return;
    }
    await add({
      ...fields,
      tour_id: tourId,
      venue_id: venueId,
      tour_date_id: venueId,
      requested_by: user.email,
      status: guestAdmin ? "confirmed" : "pending",
    });
  };
  /**
   * A new guest shows at once under a temporary id, which the created record's id replaces;
   * a failed write puts back the list shown before. The list is read again a moment after the
   * write ends.
   */
  const add = async (record: Record<string, unknown>) => {
    const key = dayListKey("GuestListEntry", tourId, venueId);
    const before = queryClient.getQueryData<Row[]>(key);
    const tempId = `temp-${Date.now()}`;
    queryClient.setQueryData<Row[]>(key, (list) => [
      ...(list ?? []),
      { ...record, id: tempId },
    ]);
    try {
      const created = await repo("GuestListEntry").create(record);
      queryClient.setQueryData<Row[]>(key, (list) =>
        (list ?? []).map((g) => (g.id === tempId ? created : g)),
      );
      setForm(null);
    } catch (e) {
      log.error("Failed to save guest:", e);
      queryClient.setQueryData(key, before);
    }
    clearTimeout(rereadTimer.current);
    rereadTimer.current = setTimeout(
      () => void refresh("GuestListEntry"),
      REREAD_AFTER_ADD_MS,
    );
  };
  /**
   * Shows a change of one guest (`next`, or null for its removal) at once, then writes it; a
   * failed write puts that guest back as it was, in its place, and says so. Only this guest is
   * put back, so other changes made meanwhile stay on screen.
   */
  const changeAtOnce = async (
    g: Row,
    next: Row | null,
    write: () => Promise<unknown>,
    failed: string,
  ): Promise<boolean> => {
    const key = dayListKey("GuestListEntry", tourId, venueId);
    // A read already under way must not land over the change with what it read before it.
    await queryClient.cancelQueries({ queryKey: key });
    let at = -1;
    queryClient.setQueryData<Row[]>(key, (list) => {
      if (!list) return list;
      at = list.findIndex((x) => x.id === g.id);
      if (next) return list.map((x) => (x.id === g.id ? next : x));
      return list.filter((x) => x.id !== g.id);
    });
    try {
      await write();
    } catch (e) {
      log.error(`${failed}:`, e);
      queryClient.setQueryData<Row[]>(key, (list) => {
        const rest = (list ?? []).filter((x) => x.id !== g.id);
        const place = at < 0 ? rest.length : Math.min(at, rest.length);
        return [...rest.slice(0, place), g, ...rest.slice(place)];
      });
      toast({
        variant: "destructive",
        title: failed,
        description: e instanceof Error ? e.message : String(e),
      });
      return false;
    }
    await refresh("GuestListEntry");
    return true;
  };
  const setStatus = (g: Row, status: string) =>
    changeAtOnce(
      g,
      { ...g, status },
      () => repo("GuestListEntry").update(g.id, { status }),
      "Could not save the guest",
    );
  const remove = async (g: Row) => {
    if (
      !(await confirm({
        title: "Delete Guest",
        message: "Delete this guest?",
        confirmText: "Delete",
        destructive: true,
      }))
    )
      return;
    await changeAtOnce(
      g,
      null,
      () => repo("GuestListEntry").delete(g.id),
      "Could not delete the guest",
    );
  };
  const tourName = String(tour.name || "Tour");
  const venue = date.raw.name ? String(date.raw.name) : "Venue";
  /** The export of the visible list: its file name, a saver, and its bytes for sharing. */
  const build = (kind: "pdf" | "csv") => {
    const rows = exportRows(visible);
    const exportedAt = new Date().toLocaleString();
    const file = exportFileName(tourName, venue, kind);
    if (kind === "csv") {
      const text = guestCsv(rows, exportedAt);
      return {
        file,
        save: () => saveCsv(text, file),
        blob: () => new Blob([text], { type: "text/csv" }),
      };
    }
    const doc = guestPdf(rows, {
      tour: tourName,
      venue,
      date: new Date(`${date.date}T00:00:00`).toLocaleDateString(),
      figures,
      exportedAt,
    });
    return {
      file,
      save: () => savePdf(doc, file),
      blob: () => doc.output("blob"),
    };
  };
  const download = async (kind: "pdf" | "csv") => {
    try {
      const out = build(kind);
      if (await savedOrThrow(out.save()))
        toast({ title: "Guest list downloaded", description: out.file });
    } catch {
      toast({
        variant: "destructive",
        title: "Download failed",
        description: "Please try again.",
      });
    }
  };
  const share = async (kind: "pdf" | "csv") => {
    try {
      const out = build(kind);
      const blob = out.blob();
      const file = new File([blob], out.file, { type: blob.type });
      if (!navigator.canShare?.({ files: [file] })) {
        await savedOrThrow(out.save());
        return;
      }
      await navigator.share({
        files: [file],
        title: `Guest List - ${tourName} - ${venue}`,
        text: `Guest list for ${tourName} at ${venue}`,
      });
    } catch (e) {
      if ((e as { name?: string })?.name === "AbortError") return;
      log.error("Share failed:", e);
      window.alert("Failed to share guest list. Please try again.");
    }
  };

  return (
    <section aria-label="Guest List" className="space-y-2">
      <div className="rounded border p-2">
        <h4 className="font-semibold">
          Guest List ({figures.confirmed}/{figures.cap})
        </h4>
        <p className="text-sm">
          {figures.seats} total seats · {figures.pending} pending
        </p>
        {visible.length > 0 && (
          <div className="flex gap-2">
            <ExportMenu
              label="Share"
              items={[
                ["Share as PDF", () => void share("pdf")],
                ["Share as spreadsheet", () => void share("csv")],
              ]}
            />
            <ExportMenu
              label="Download"
              items={[
                ["Download PDF", () => void download("pdf")],
                ["Download spreadsheet", () => void download("csv")],
              ]}
            />
          </div>
        )}
        {manager && (
          <Label className="flex items-center gap-2">
            Max:
            <Input
              className="w-20"
              aria-label="Max:"
              value={capText}
              onChange={(e) => setCapText(e.target.value)}
              onBlur={() => void saveCap()}
            />
          </Label>
        )}
      </div>
      {!form && (
        <Button
          size="sm"
          disabled={!guestAdmin && figures.confirmed >= figures.cap}
          onClick={() => setForm(empty())}
        >
          Add Guest
        </Button>
      )}
      {form && (
        <form
          aria-label="Guest"
          className="space-y-2 rounded border p-3"
          onSubmit={(e) => {
            e.preventDefault();
            void save();
          }}
        >
          <Label htmlFor="guest-name">Guest Name *</Label>
          <Input
            id="guest-name"
            required
            placeholder="Alex Jones"
            value={form.guest_name}
            onChange={(e) => set({ guest_name: e.target.value })}
          />
          <Label htmlFor="guest-pass">Pass Type</Label>
          <select
            id="guest-pass"
            className={select}
            value={form.pass_type}
            onChange={(e) => set({ pass_type: e.target.value })}
          >
            {PASS_TYPES.map((p) => (
              <option key={p.key} value={p.key}>
                {p.label}
              </option>
            ))}
          </select>
          <Label htmlFor="guest-priority">Priority</Label>
          <select
            id="guest-priority"
            className={select}
            value={form.priority}
            onChange={(e) => set({ priority: e.target.value })}
          >
            {GUEST_PRIORITIES.map((p) => (
              <option key={p.key} value={p.key}>
                {p.label}
              </option>
            ))}
          </select>
          <Label htmlFor="guest-plus">+1s</Label>
          <Input
            id="guest-plus"
            type="number"
            min={0}
            placeholder="0"
            value={form.plus_ones}
            onChange={(e) => set({ plus_ones: e.target.value })}
          />
          <Label htmlFor="guest-payment">Payment</Label>
          <select
            id="guest-payment"
            className={select}
            value={form.payment_status}
            onChange={(e) => set({ payment_status: e.target.value })}
          >
            {PAYMENT_STATUSES.map((p) => (
              <option key={p.key} value={p.key}>
                {p.label}
              </option>
            ))}
          </select>
          <Label htmlFor="guest-email">Email</Label>
          <Input
            id="guest-email"
            type="email"
            placeholder="guest@example.com"
            value={form.contact_email}
            onChange={(e) => set({ contact_email: e.target.value })}
          />
          <Label htmlFor="guest-phone">Phone</Label>
          <Input
            id="guest-phone"
            placeholder="+1 555 123 4567"
            value={form.contact_phone}
            onChange={(e) => set({ contact_phone: e.target.value })}
          />
          <Label>Notes</Label>
          <RichTextEditor
            placeholder="Additional notes..."
            value={form.notes}
            onChange={(notes) => set({ notes })}
          />
          <VisibilitySelector
            mode={form.mode}
            selected={form.ids}
            users={users}
            onChange={(v) =>
              set({ mode: v.visibility_mode, ids: v.visible_user_ids })
            }
          />
          <div className="flex justify-end gap-2">
            <Button
              type="button"
              variant="outline"
              onClick={() => {
                setForm(null);
                setEditing(null);
              }}
            >
              Cancel
            </Button>
            <Button type="submit">
              {editing
                ? "Update Guest"
                : guestAdmin
                  ? "Add & Confirm"
                  : "Submit for Approval"}
            </Button>
          </div>
        </form>
      )}
      {visible.length === 0 && (
        <p className="text-sm text-slate-500">No guests yet</p>
      )}
      {visible.map((g) => {
        const plus = Number(g.plus_ones) > 0 ? ` +${Number(g.plus_ones)}` : "";
        // A guest still being written has no stored record to act on yet.
        const mayAct = !g.id.startsWith("temp-") && (manager || mine(g));
        const pass = entryOf(PASS_TYPES, g.pass_type, "guest_list");
        const priority = entryOf(GUEST_PRIORITIES, g.priority, "normal");
        const status = entryOf(GUEST_STATUSES, g.status, "pending");
        return (
          <article
            key={g.id}
            data-testid="guest"
            className="rounded border p-2 text-sm"
          >
            <div className="flex flex-wrap gap-2">
              <span className="font-medium">
                {String(g.guest_name ?? "")}
                {plus}
              </span>
              <FamilyBadge
                testId="guest-pass"
                label={pass.label}
                colour={pass.colour}
              />
              {!!g.priority && g.priority !== "normal" && (
                <FamilyBadge
                  testId="guest-priority"
                  label={priority.label}
                  colour={priority.colour}
                />
              )}
              <FamilyBadge
                testId="guest-status"
                label={status.label}
                colour={status.colour}
              />
              {g.payment_status === "paid" && <span>· Paid</span>}
              {g.payment_status === "pending" && <span>· Payment Pending</span>}
            </div>
            {!!g.contact_email && (
              <a href={`mailto:${String(g.contact_email)}`}>
                {String(g.contact_email)}
              </a>
            )}
            <PhoneLink phone={g.contact_phone as string} />
            {!!g.notes && <RichTextDisplay content={String(g.notes)} />}
            <p className="text-xs text-slate-500">
              Requested by {String(g.requested_by ?? "")}
            </p>
            {mayAct && (
              <div className="flex gap-1">
                {guestAdmin && g.status === "pending" && (
                  <>
                    <Button
                      size="sm"
                      onClick={() => void setStatus(g, "confirmed")}
                    >
                      Confirm
                    </Button>
                    <Button
                      size="sm"
                      variant="outline"
                      onClick={() => void setStatus(g, "declined")}
                    >
                      Decline
                    </Button>
                  </>
                )}
                {guestAdmin && g.status === "confirmed" && (
                  <Button
                    size="sm"
                    onClick={() => void setStatus(g, "collected")}
                  >
                    Collected
                  </Button>
                )}
                {(guestAdmin || (mine(g) && g.status === "pending")) && (
                  <Button
                    size="sm"
                    variant="ghost"
                    onClick={() => {
                      setEditing(g.id);
                      setForm({
                        ...empty(),
                        guest_name: String(g.guest_name ?? ""),
                        pass_type: String(g.pass_type ?? "guest_list"),
                        priority: String(g.priority ?? "normal"),
                        plus_ones: String(g.plus_ones ?? ""),
                        payment_status: String(g.payment_status ?? "comp"),
                        contact_email: String(g.contact_email ?? ""),
                        contact_phone: String(g.contact_phone ?? ""),
                        notes: String(g.notes ?? ""),
                        ...selectedByEmail(g, users),
                      });
                    }}
                  >
                    Edit
                  </Button>
                )}
                {(guestAdmin || mine(g)) && (
                  <Button
                    size="sm"
                    variant="ghost"
                    onClick={() => void remove(g)}
                  >
                    Delete
                  </Button>
                )}
              </div>
            )}
          </article>
        );
      })}
    </section>
  );
}

function ExportMenu({
  label,
  items,
}: {
  label: string;
  items: Array<[string, () => void]>;
}) {
  return (
    <DropdownMenu>
      <DropdownMenuTrigger asChild>
        <Button size="sm" variant="outline">
          {label}
        </Button>
      </DropdownMenuTrigger>
      <DropdownMenuContent>
        {items.map(([text, run]) => (
          <DropdownMenuItem key={text} onSelect={run}>
            {text}
          </DropdownMenuItem>
        ))}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
