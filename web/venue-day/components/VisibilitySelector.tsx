import type { Row } from "../vocabulary";

export interface Visibility {
  visibility_mode: string;
  visible_user_ids: string[];
}

export const SELECT_SOMEONE = "Please select at least one user for visibility";

/** Whether a form may save this visibility: "selected" needs at least one user. */
export const visibilityComplete = (v: Visibility) =>
  v.visibility_mode !== "selected_users" || v.visible_user_ids.length > 0;

/** A selectable user's badge: profile administrators and the artist's administrators read "Admin". */
export function visibilityBadge(u: Row): string {
  const level = String(u.permission_level ?? u.role ?? "viewer");
  if (u.role === "admin" || level === "admin") return "Admin";
  return level === "editor"
    ? "Editor"
    : level === "commenter"
      ? "Commenter"
      : "Viewer";
}

export function VisibilitySelector({
  mode = "everyone",
  selected = [],
  onChange,
  users = [],
}: {
  mode?: string;
  selected?: string[];
  onChange: (v: Visibility) => void;
  users?: Row[];
}) {
  const pick = (m: string) =>
    onChange({
      visibility_mode: m,
      visible_user_ids: m === "everyone" ? [] : selected,
    });
  return (
    <fieldset className="space-y-2 text-sm">
      <legend className="font-medium">Visibility</legend>
      <div role="radiogroup" aria-label="Visibility" className="space-y-1">
        <label className="flex items-center gap-2">
          <input
            type="radio"
            checked={mode !== "selected_users"}
            onChange={() => pick("everyone")}
          />
          Visible to everyone
        </label>
        <label className="flex items-center gap-2">
          <input
            type="radio"
            checked={mode === "selected_users"}
            onChange={() => pick("selected_users")}
          />
          Visible only to selected users
        </label>
      </div>
      {mode === "selected_users" && (
        <div className="space-y-1 pl-4">
          {users.length === 0 && <p>No users available</p>}
          {users.map((u) => (
            <label key={u.id} className="flex items-center gap-2">
              <input
                type="checkbox"
                checked={selected.includes(u.id)}
                onChange={(e) =>
                  onChange({
                    visibility_mode: "selected_users",
                    visible_user_ids: e.target.checked
                      ? [...selected, u.id]
                      : selected.filter((id) => id !== u.id),
                  })
                }
              />
              {String(u.full_name || u.email)}
              <span className="rounded bg-slate-200 px-1 text-xs text-slate-700">
                {visibilityBadge(u)}
              </span>
            </label>
          ))}
          {users.length > 0 && selected.length === 0 && (
            <p className="text-amber-600">⚠️ Select at least one user</p>
          )}
        </div>
      )}
    </fieldset>
  );
}
