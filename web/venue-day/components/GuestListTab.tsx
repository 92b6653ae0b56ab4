import { useState } from "react";
import { Button, useConfirm } from "../../kit";
import { isManager } from "../access";
import { repo } from "../data";
import type { DayContext } from "../dayContext";
import { useGuestEntries } from "../useGuestEntries";
import type { Row } from "../vocabulary";
import {
  emptyGuest,
  GuestCard,
  GuestFormFields,
  guestFormOf,
  type GuestForm,
} from "./GuestEntry";
import { GuestSummary } from "./GuestSummary";
import { SELECT_SOMEONE } from "./VisibilitySelector";

export function GuestListTab({ ctx }: { ctx: DayContext }) {
  const { tourId, venueId, user, users, permission } = ctx;
  const guestAdmin = user.role === "admin" || permission === "admin";
  const manager = isManager(permission);
  const confirm = useConfirm();
  const { all, visible, limit, figures, add, changeAtOnce } =
    useGuestEntries(ctx);
  const [form, setForm] = useState<GuestForm | null>(null);
  const [editing, setEditing] = useState<string | null>(null);
  const set = (p: Partial<GuestForm>) =>
    setForm((f) => (f ? { ...f, ...p } : f));
  const email = (user.email ?? "").toLowerCase();
  const mine = (g: Row) => String(g.requested_by ?? "").toLowerCase() === email;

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
    const stored = await add({
      ...fields,
      tour_id: tourId,
      venue_id: venueId,
      tour_date_id: venueId,
      requested_by: user.email,
      status: guestAdmin ? "confirmed" : "pending",
    });
    if (stored) setForm(null);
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

  return (
    <section aria-label="Guest List" className="space-y-2">
      <GuestSummary
        ctx={ctx}
        visible={visible}
        limit={limit}
        figures={figures}
        manager={manager}
      />
      {!form && (
        <Button
          size="sm"
          disabled={!guestAdmin && figures.confirmed >= figures.cap}
          onClick={() => setForm(emptyGuest())}
        >
          Add Guest
        </Button>
      )}
      {form && (
        <GuestFormFields
          form={form}
          set={set}
          users={users}
          submitText={
            editing
              ? "Update Guest"
              : guestAdmin
                ? "Add & Confirm"
                : "Submit for Approval"
          }
          onSubmit={() => void save()}
          onCancel={() => {
            setForm(null);
            setEditing(null);
          }}
        />
      )}
      {visible.length === 0 && (
        <p className="text-sm text-slate-500">No guests yet</p>
      )}
      {visible.map((g) => (
        <GuestCard
          key={g.id}
          g={g}
          guestAdmin={guestAdmin}
          manager={manager}
          mine={mine(g)}
          onStatus={(status) => setStatus(g, status)}
          onEdit={() => {
            setEditing(g.id);
            setForm(guestFormOf(g, users));
          }}
          onRemove={() => remove(g)}
        />
      ))}
    </section>
  );
}
