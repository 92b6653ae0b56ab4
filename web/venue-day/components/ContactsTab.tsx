import { useState } from "react";
import {
  Button,
  Input,
  Label,
  RichTextDisplay,
  RichTextEditor,
  useConfirm,
} from "../../kit";
import { createLogger } from "../../data/logger";
import { isManager, visibleByUser } from "../access";
import { repo, useDayList, useRefresh } from "../data";
import type { DayContext } from "../dayContext";
import { PhoneLink } from "./PhoneLink";
import {
  SELECT_SOMEONE,
  VisibilitySelector,
  visibilityComplete,
  type Visibility,
} from "./VisibilitySelector";

const log = createLogger("QuelvarContacts");

interface ContactForm extends Visibility {
  name: string;
  role: string;
  phone: string;
  email: string;
  notes: string;
}
const empty = (): ContactForm => ({
  name: "",
  role: "",
  phone: "",
  email: "",
  notes: "",
  visibility_mode: "everyone",
  visible_user_ids: [],
});

export function ContactsTab({ ctx }: { ctx: DayContext }) {
  const { tourId, venueId, user, users, permission } = ctx;
  const manager = isManager(permission);
  const confirm = useConfirm();
  const refresh = useRefresh();
  const contacts = useDayList("QuelvarContact", tourId, venueId, {
    live: true,
  });
  const [form, setForm] = useState<ContactForm | null>(null);
  const [editing, setEditing] = useState<string | null>(null);
  const shown = (contacts.data ?? []).filter((c) =>
    visibleByUser(c, user.id, permission),
  );
  const set = (p: Partial<ContactForm>) =>
    setForm((f) => (f ? { ...f, ...p } : f));
  // The form and the record it edits open and close together, so a cancelled edit can never turn
  // the next "Add" into an update of that record.
  const openForm = (id: string | null, values: ContactForm) => {
    setEditing(id);
    setForm(values);
  };
  const closeForm = () => {
    setForm(null);
    setEditing(null);
  };

  const save = async () => {
    if (!form) return;
    if (!visibilityComplete(form)) {
      window.alert(SELECT_SOMEONE);
      return;
    }
    const record = {
      ...form,
      tour_id: tourId,
      venue_id: venueId,
      visible_user_ids:
        form.visibility_mode === "selected_users" ? form.visible_user_ids : [],
    };
    log.info("Saving contact with data:", record);
    if (editing) await repo("QuelvarContact").update(editing, record);
    else await repo("QuelvarContact").create(record);
    closeForm();
    await refresh("QuelvarContact");
  };

  return (
    <section aria-label="Key Contacts" className="space-y-2">
      {manager && !form && (
        <Button size="sm" onClick={() => openForm(null, empty())}>
          Add
        </Button>
      )}
      {form && (
        <form
          aria-label="Contact"
          className="space-y-2 rounded border p-3"
          onSubmit={(e) => {
            e.preventDefault();
            void save();
          }}
        >
          <Label htmlFor="contact-name">Name *</Label>
          <Input
            id="contact-name"
            required
            placeholder="Jane Smith"
            value={form.name}
            onChange={(e) => set({ name: e.target.value })}
          />
          <Label htmlFor="contact-role">Role</Label>
          <Input
            id="contact-role"
            placeholder="Venue Manager"
            value={form.role}
            onChange={(e) => set({ role: e.target.value })}
          />
          <Label htmlFor="contact-phone">Phone</Label>
          <Input
            id="contact-phone"
            placeholder="+44 123 456 7890"
            value={form.phone}
            onChange={(e) => set({ phone: e.target.value })}
          />
          <Label htmlFor="contact-email">Email</Label>
          <Input
            id="contact-email"
            type="email"
            value={form.email}
            onChange={(e) => set({ email: e.target.value })}
          />
          <Label>Notes</Label>
          <RichTextEditor
            placeholder="Additional information..."
            value={form.notes}
            onChange={(notes) => set({ notes })}
          />
          <VisibilitySelector
            mode={form.visibility_mode}
            selected={form.visible_user_ids}
            users={users}
            onChange={(v) => set(v)}
          />
          <div className="flex justify-end gap-2">
            <Button type="button" variant="outline" onClick={closeForm}>
              Cancel
            </Button>
            <Button type="submit">
              {editing ? "Update Contact" : "Add Contact"}
            </Button>
          </div>
        </form>
      )}
      {shown.length === 0 && (
        <p className="text-sm text-slate-500">No contacts yet</p>
      )}
      {shown.map((c) => (
        <article
          key={c.id}
          data-testid="contact"
          className="rounded border p-2 text-sm"
        >
          <div className="font-medium">{String(c.name ?? "")}</div>
          {!!c.role && <div>{String(c.role)}</div>}
          <PhoneLink phone={c.phone as string} />
          {!!c.email && (
            <a href={`mailto:${String(c.email)}`}>{String(c.email)}</a>
          )}
          {!!c.notes && <RichTextDisplay content={String(c.notes)} />}
          {manager && (
            <div className="flex gap-1">
              <Button
                size="sm"
                variant="ghost"
                onClick={() =>
                  openForm(c.id, {
                    ...empty(),
                    ...Object.fromEntries(
                      [
                        "name",
                        "role",
                        "phone",
                        "email",
                        "notes",
                        "visibility_mode",
                      ].map((k) => [
                        k,
                        String(
                          c[k] ?? (k === "visibility_mode" ? "everyone" : ""),
                        ),
                      ]),
                    ),
                    visible_user_ids: Array.isArray(c.visible_user_ids)
                      ? (c.visible_user_ids as string[])
                      : [],
                  })
                }
              >
                Edit
              </Button>
              <Button
                size="sm"
                variant="ghost"
                onClick={() =>
                  void (async () => {
                    if (
                      !(await confirm({
                        title: "Delete Contact",
                        message: "Delete this contact?",
                        confirmText: "Delete",
                        destructive: true,
                      }))
                    )
                      return;
                    await repo("QuelvarContact").delete(c.id);
                    await refresh("QuelvarContact");
                  })()
                }
              >
                Delete
              </Button>
            </div>
          )}
        </article>
      ))}
    </section>
  );
}
