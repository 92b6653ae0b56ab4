import { useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { Trash2, X } from "lucide-react";
import { Button, Card, Input, toast, useConfirm } from "../../kit";
import { deleteRecord, repo, type Row } from "../data";
import { useSection } from "../hooks/useRiderPage";

/** Why a new column name is refused, or null. */
export function columnNameProblem(
  name: string,
  existing: readonly string[],
): string | null {
  const n = name.trim().toLowerCase();
  if (existing.some((c) => c.trim().toLowerCase() === n))
    return `"${name.trim()}" already exists`;
  if (n === "name" || n === "role")
    return `"${name.trim()}" clashes with a built-in column`;
  return null;
}

export function PartyTab({ pack, canEdit }: { pack: Row; canEdit: boolean }) {
  const members = useSection("RiderPartyMember", pack.id);
  const qc = useQueryClient();
  const confirm = useConfirm();
  const [column, setColumn] = useState<string | null>(null);
  const columns = Array.isArray(pack.party_custom_columns)
    ? (pack.party_custom_columns as string[])
    : [];
  const rows = members.data ?? [];
  const refresh = () => qc.invalidateQueries({ queryKey: ["riders"] });

  const addColumn = async () => {
    const name = (column ?? "").trim();
    if (!name) return setColumn(null);
    const problem = columnNameProblem(name, columns);
    if (problem) return toast({ variant: "destructive", title: problem });
    await repo("RiderPack").update(pack.id, {
      party_custom_columns: [...columns, name],
    });
    setColumn(null);
    await refresh();
  };
  const removeColumn = async (name: string) => {
    const ok = await confirm({
      title: `Remove column "${name}"?`,
      message:
        "The column and any values in it will be removed from every row. Cannot be undone.",
      confirmText: "Remove",
      destructive: true,
    });
    if (!ok) return;
    await repo("RiderPack").update(pack.id, {
      party_custom_columns: columns.filter((c) => c !== name),
    });
    for (const r of rows) {
      const f = (r.custom_fields as Record<string, string>) ?? {};
      if (name in f) {
        const { [name]: _gone, ...rest } = f;
        await repo("RiderPartyMember").update(r.id, { custom_fields: rest });
      }
    }
    await refresh();
  };
  const saveCell = (r: Row, key: string, value: string, custom: boolean) => {
    if (!custom) {
      if (value !== String(r[key] ?? ""))
        void repo("RiderPartyMember")
          .update(r.id, { [key]: value })
          .then(refresh);
      return;
    }
    const f = { ...((r.custom_fields as Record<string, string>) ?? {}) };
    if (value === (f[key] ?? "")) return;
    if (value) f[key] = value;
    else delete f[key];
    void repo("RiderPartyMember")
      .update(r.id, { custom_fields: f })
      .then(refresh);
  };
  const cell = (r: Row, key: string, custom: boolean, placeholder?: string) => (
    <Input
      disabled={!canEdit}
      placeholder={placeholder}
      defaultValue={String(
        custom
          ? ((r.custom_fields as Record<string, string>)?.[key] ?? "")
          : (r[key] ?? ""),
      )}
      onBlur={(e) => saveCell(r, key, e.target.value, custom)}
    />
  );
  return (
    <Card className="space-y-3 p-4">
      <h2 className="text-lg font-semibold">Touring Party</h2>
      <p className="text-sm text-slate-400">
        Everyone travelling with the tour. Renders on page 1 of the exported
        PDF.
      </p>
      <table className="w-full text-sm">
        <thead>
          <tr className="text-left">
            <th>Name</th>
            <th>Role</th>
            {columns.map((c) => (
              <th key={c}>
                {c}
                {canEdit && (
                  <button
                    type="button"
                    aria-label={`Remove column ${c}`}
                    onClick={() => void removeColumn(c)}
                  >
                    <X className="inline h-3 w-3" />
                  </button>
                )}
              </th>
            ))}
            {canEdit && <th />}
          </tr>
        </thead>
        <tbody>
          {rows.map((r) => (
            <tr key={r.id}>
              <td>{cell(r, "name", false, "Full name")}</td>
              <td>{cell(r, "role", false, "e.g. FOH, TM, Guitar")}</td>
              {columns.map((c) => (
                <td key={c}>{cell(r, c, true)}</td>
              ))}
              {canEdit && (
                <td>
                  <Button
                    size="icon"
                    variant="ghost"
                    aria-label="Delete row"
                    onClick={async () => {
                      const label = String(r.name || r.role || "this row");
                      if (
                        await confirm({
                          title: `Delete ${label}?`,
                          message:
                            "The row and all its data will be removed from the party.",
                          destructive: true,
                        })
                      )
                        await deleteRecord("RiderPartyMember", r.id, refresh);
                    }}
                  >
                    <Trash2 />
                  </Button>
                </td>
              )}
            </tr>
          ))}
        </tbody>
      </table>
      {rows.length === 0 && (
        <p className="text-sm text-slate-400">
          {"No party members yet. "}
          {canEdit && 'Click "+ Add row" to start.'}
        </p>
      )}
      {canEdit && (
        <div className="flex flex-wrap items-center gap-2">
          <Button
            size="sm"
            onClick={() =>
              repo("RiderPartyMember")
                .create({
                  rider_pack_id: pack.id,
                  name: "",
                  role: "",
                  custom_fields: {},
                  sort_order: rows.length
                    ? (Number(rows.at(-1)!.sort_order) || 0) + 1
                    : 1,
                })
                .then(refresh, () =>
                  toast({ variant: "destructive", title: "Add row failed" }),
                )
            }
          >
            + Add row
          </Button>
          {column === null ? (
            <Button size="sm" variant="outline" onClick={() => setColumn("")}>
              Add column
            </Button>
          ) : (
            <>
              <Input
                autoFocus
                className="w-48"
                maxLength={30}
                placeholder="Column name"
                value={column}
                onChange={(e) => setColumn(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key === "Enter") void addColumn();
                  if (e.key === "Escape") setColumn(null);
                }}
              />
              <Button size="sm" onClick={() => addColumn()}>
                Add
              </Button>
              <Button size="sm" variant="ghost" onClick={() => setColumn(null)}>
                Cancel
              </Button>
            </>
          )}
          <span className="text-xs text-slate-400">
            Cells autosave when you tab / click away.
          </span>
        </div>
      )}
    </Card>
  );
}
