import { Mail, Pencil, Phone, Plus, Trash2, X } from "lucide-react";
import { useEffect, useState } from "react";
import { Button, Input, Label, toast, useConfirm } from "../../../kit";
import { failureText, repo } from "../artistData";
import {
  CONTACT_ROLES,
  contactDeleteMessage,
  contactSavePlan,
  isNewContact,
  newContactRow,
  type ContactRow,
} from "../contactPlan";

type Row = Record<string, unknown>;

function toRow(r: Row): ContactRow {
  const t = (x: unknown) => (x === null || x === undefined ? "" : String(x));
  return {
    id: t(r.id),
    role: t(r.role) || "Other",
    name: t(r.name),
    email: t(r.email),
    phone: t(r.phone),
  };
}

/** The artist's contacts, edited as a list and saved together. */
export function ContactsTab({
  artistId,
  saved,
  reload,
}: {
  artistId: string;
  saved: Row[];
  reload(): Promise<void>;
}) {
  const confirm = useConfirm();
  const [rows, setRows] = useState<ContactRow[]>([]);
  const [editing, setEditing] = useState<Set<string>>(new Set());
  const [removed, setRemoved] = useState<string[]>([]);
  useEffect(() => {
    setRows(saved.map(toRow));
    setEditing(new Set());
    setRemoved([]);
  }, [saved]);

  const dirty =
    removed.length > 0 ||
    rows.some((r) => isNewContact(r.id)) ||
    editing.size > 0;
  const patch = (id: string, change: Partial<ContactRow>) =>
    setRows((rs) => rs.map((r) => (r.id === id ? { ...r, ...change } : r)));
  const stopEditing = (id: string) =>
    setEditing((s) => new Set([...s].filter((x) => x !== id)));

  async function removeSaved(row: ContactRow) {
    const ok = await confirm({
      title: "Delete Contact",
      message: contactDeleteMessage(row.name),
      confirmText: "Delete",
      cancelText: "Cancel",
      destructive: true,
    });
    if (!ok) return;
    setRows((rs) => rs.filter((r) => r.id !== row.id));
    stopEditing(row.id);
    setRemoved((ids) => [...ids, row.id]);
  }

  async function save() {
    const plan = contactSavePlan(rows, removed, artistId);
    try {
      for (const id of plan.deletes) await repo("ArtistContact").delete(id);
      for (const w of plan.writes) {
        if (w.kind === "update")
          await repo("ArtistContact").update(w.id, w.fields);
        else await repo("ArtistContact").create(w.fields);
      }
      toast({ title: "Saved", description: "Contacts updated." });
      await reload();
    } catch (e) {
      toast({
        title: "Error",
        description: failureText(e),
        variant: "destructive",
      });
    }
  }

  return (
    <div className="space-y-3">
      {rows.map((row, i) => {
        const isForm = isNewContact(row.id) || editing.has(row.id);
        if (!isForm) {
          return (
            <div
              key={row.id}
              className="flex items-start justify-between rounded-md border p-3 text-sm"
              data-testid="contact-row"
            >
              <div>
                <div className="font-medium">{row.name || "(No name)"}</div>
                <div className="text-muted-foreground">{row.role}</div>
                {row.email && (
                  <a
                    className="flex items-center gap-1 underline"
                    href={`mailto:${row.email}`}
                  >
                    <Mail className="h-3 w-3" />
                    {row.email}
                  </a>
                )}
                {row.phone && (
                  <div className="flex items-center gap-1">
                    <Phone className="h-3 w-3" />
                    {row.phone}
                  </div>
                )}
              </div>
              <div className="flex gap-1">
                <Button
                  size="icon"
                  variant="ghost"
                  aria-label="Edit contact"
                  onClick={() => setEditing((s) => new Set([...s, row.id]))}
                >
                  <Pencil className="h-4 w-4" />
                </Button>
                <Button
                  size="icon"
                  variant="ghost"
                  aria-label="Delete contact"
                  onClick={() => removeSaved(row)}
                >
                  <Trash2 className="h-4 w-4" />
                </Button>
              </div>
            </div>
          );
        }
        const original = saved.find((s) => s.id === row.id);
        return (
          <div
            key={row.id}
            className="grid grid-cols-2 gap-2 rounded-md border p-3"
            data-testid="contact-form"
          >
            <select
              aria-label="Contact role"
              className="h-9 rounded-md border bg-transparent px-2"
              value={row.role}
              onChange={(e) => patch(row.id, { role: e.target.value })}
            >
              {CONTACT_ROLES.map((r) => (
                <option key={r} value={r}>
                  {r}
                </option>
              ))}
            </select>
            <div className="space-y-1">
              <Label htmlFor={`contact-name-${i}`}>Name</Label>
              <Input
                id={`contact-name-${i}`}
                placeholder="Contact name"
                value={row.name}
                onChange={(e) => patch(row.id, { name: e.target.value })}
              />
            </div>
            <div className="space-y-1">
              <Label htmlFor={`contact-email-${i}`}>Email</Label>
              <Input
                id={`contact-email-${i}`}
                type="email"
                value={row.email}
                onChange={(e) => patch(row.id, { email: e.target.value })}
              />
            </div>
            <div className="space-y-1">
              <Label htmlFor={`contact-phone-${i}`}>Phone</Label>
              <Input
                id={`contact-phone-${i}`}
                value={row.phone}
                onChange={(e) => patch(row.id, { phone: e.target.value })}
              />
            </div>
            <div className="col-span-2 flex gap-2">
              <Button
                size="icon"
                variant="ghost"
                aria-label="Remove contact"
                onClick={() =>
                  isNewContact(row.id)
                    ? setRows((rs) => rs.filter((r) => r.id !== row.id))
                    : void removeSaved(row)
                }
              >
                <X className="h-4 w-4" />
              </Button>
              {original && (
                <Button
                  variant="outline"
                  onClick={() => (
                    patch(row.id, toRow(original)),
                    stopEditing(row.id)
                  )}
                >
                  Cancel
                </Button>
              )}
            </div>
          </div>
        );
      })}
      {rows.length === 0 && (
        <p className="text-sm text-muted-foreground">
          No contacts yet. Add one below.
        </p>
      )}
      <div className="flex gap-2">
        <Button
          variant="outline"
          onClick={() =>
            setRows((rs) => {
              // Two rows added within one millisecond still get distinct temporary ids.
              let now = Date.now();
              while (rs.some((r) => r.id === `new_${now}`)) now++;
              return [...rs, newContactRow(now)];
            })
          }
        >
          <Plus className="mr-1 h-4 w-4" />
          Add Contact
        </Button>
        {dirty && <Button onClick={() => save()}>Save Contacts</Button>}
      </div>
    </div>
  );
}
