// The frame the day's travel cards share (hotels, travel legs, venue details): the titled section,
// a card's manager buttons, and the editor's labelled inputs, notes, visibility and buttons.
import type { ReactNode } from "react";
import { Button, Input, Label, RichTextEditor } from "../../kit";
import type { Row } from "../vocabulary";
import {
  VisibilitySelector,
  type Visibility,
} from "../components/VisibilitySelector";

/** A titled part of the day's logistics; its title also names it for assistive technology. */
export function TravelSection({
  title,
  children,
}: {
  title: string;
  children: ReactNode;
}) {
  return (
    <section aria-label={title} className="space-y-2">
      <h3 className="font-semibold">{title}</h3>
      {children}
    </section>
  );
}

/** A card's buttons for a manager: Copy to dates (where it can be copied), Edit and Delete. */
export function CardActions({
  onCopy,
  onEdit,
  onDelete,
}: {
  onCopy?: () => void;
  onEdit: () => void;
  onDelete: () => void;
}) {
  return (
    <div className="flex gap-1">
      {onCopy && (
        <Button size="sm" variant="ghost" onClick={onCopy}>
          Copy to dates
        </Button>
      )}
      <Button size="sm" variant="ghost" onClick={onEdit}>
        Edit
      </Button>
      <Button size="sm" variant="ghost" onClick={onDelete}>
        Delete
      </Button>
    </div>
  );
}

/** A label bound to its input by `id`. */
export function LabelledInput({
  id,
  label,
  value,
  onValue,
  placeholder,
  type,
}: {
  id: string;
  label: string;
  value: string;
  onValue: (value: string) => void;
  placeholder?: string;
  type?: string;
}) {
  return (
    <>
      <Label htmlFor={id}>{label}</Label>
      <Input
        id={id}
        type={type}
        placeholder={placeholder}
        value={value}
        onChange={(e) => onValue(e.target.value)}
      />
    </>
  );
}

/**
 * The end of a card's editor: its notes ("Notes" unless named otherwise), who sees the card, what
 * `children` add, and Cancel beside Add (Update while editing).
 */
export function EditorTail({
  notesLabel = "Notes",
  notes,
  onNotes,
  notesPlaceholder = "Additional notes...",
  visibility,
  users,
  onVisibility,
  editing,
  onCancel,
  busy = false,
  children,
}: {
  notesLabel?: string;
  notes: string;
  onNotes: (notes: string) => void;
  notesPlaceholder?: string;
  visibility: Visibility;
  users: Row[];
  onVisibility: (v: Visibility) => void;
  editing: boolean;
  onCancel: () => void;
  /** A save under way: the button waits for it, so Enter pressed twice saves once. */
  busy?: boolean;
  children?: ReactNode;
}) {
  return (
    <>
      <Label>{notesLabel}</Label>
      <RichTextEditor
        value={notes}
        onChange={onNotes}
        placeholder={notesPlaceholder}
      />
      <VisibilitySelector
        mode={visibility.visibility_mode}
        selected={visibility.visible_user_ids}
        users={users}
        onChange={onVisibility}
      />
      {children}
      <div className="flex justify-end gap-2">
        <Button type="button" variant="outline" onClick={onCancel}>
          Cancel
        </Button>
        <Button type="submit" disabled={busy}>
          {editing ? "Update" : "Add"}
        </Button>
      </div>
    </>
  );
}
