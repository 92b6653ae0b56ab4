import {
  Button,
  Input,
  Label,
  RichTextDisplay,
  RichTextEditor,
} from "../../kit";
import { selectedByEmail } from "../access";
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
import { VisibilitySelector } from "./VisibilitySelector";

const select = "w-full rounded border p-2 text-slate-900";

export interface GuestForm {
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
export const emptyGuest = (): GuestForm => ({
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
/** The form for editing a stored guest. */
export const guestFormOf = (g: Row, users: Row[]): GuestForm => ({
  ...emptyGuest(),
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

/** The form adding or changing one guest. */
export function GuestFormFields({
  form,
  set,
  users,
  submitText,
  onSubmit,
  onCancel,
}: {
  form: GuestForm;
  set: (p: Partial<GuestForm>) => void;
  users: Row[];
  submitText: string;
  onSubmit: () => void;
  onCancel: () => void;
}) {
  return (
    <form
      aria-label="Guest"
      className="space-y-2 rounded border p-3"
      onSubmit={(e) => {
        e.preventDefault();
        onSubmit();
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
        <Button type="button" variant="outline" onClick={onCancel}>
          Cancel
        </Button>
        <Button type="submit">{submitText}</Button>
      </div>
    </form>
  );
}

/**
 * One guest: name, pass, priority, status and payment, contact and notes, and what the viewer
 * may do with it (confirm, decline or mark collected as guest admin; edit or delete).
 */
export function GuestCard({
  g,
  guestAdmin,
  manager,
  mine,
  onStatus,
  onEdit,
  onRemove,
}: {
  g: Row;
  guestAdmin: boolean;
  manager: boolean;
  mine: boolean;
  onStatus: (status: string) => Promise<unknown>;
  onEdit: () => void;
  onRemove: () => Promise<void>;
}) {
  const plus = Number(g.plus_ones) > 0 ? ` +${Number(g.plus_ones)}` : "";
  // A guest still being written has no stored record to act on yet.
  const mayAct = !g.id.startsWith("temp-") && (manager || mine);
  const pass = entryOf(PASS_TYPES, g.pass_type, "guest_list");
  const priority = entryOf(GUEST_PRIORITIES, g.priority, "normal");
  const status = entryOf(GUEST_STATUSES, g.status, "pending");
  return (
    <article data-testid="guest" className="rounded border p-2 text-sm">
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
              <Button size="sm" onClick={() => onStatus("confirmed")}>
                Confirm
              </Button>
              <Button
                size="sm"
                variant="outline"
                onClick={() => onStatus("declined")}
              >
                Decline
              </Button>
            </>
          )}
          {guestAdmin && g.status === "confirmed" && (
            <Button size="sm" onClick={() => onStatus("collected")}>
              Collected
            </Button>
          )}
          {(guestAdmin || (mine && g.status === "pending")) && (
            <Button size="sm" variant="ghost" onClick={onEdit}>
              Edit
            </Button>
          )}
          {(guestAdmin || mine) && (
            <Button size="sm" variant="ghost" onClick={() => onRemove()}>
              Delete
            </Button>
          )}
        </div>
      )}
    </article>
  );
}
