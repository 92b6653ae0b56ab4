import { useState } from "react";
import { Button } from "../../kit";
import type { DayContext } from "../dayContext";
import { ApplyDialog } from "./TemplateApplyDialog";
import { ManageDialog } from "./TemplateManager";

/** The schedule's "Templates" menu: apply (editors) and manage (tour admins). */
export function TemplatesMenu({ ctx }: { ctx: DayContext }) {
  const [which, setWhich] = useState<"" | "menu" | "apply" | "manage">("");
  return (
    <div className="relative">
      <Button
        size="sm"
        variant="outline"
        onClick={() => setWhich(which ? "" : "menu")}
      >
        Templates
      </Button>
      {which === "menu" && (
        <div
          role="menu"
          className="absolute z-10 mt-1 rounded border bg-popover p-1 text-popover-foreground shadow"
        >
          <button
            role="menuitem"
            className="block w-full px-2 py-1 text-left"
            onClick={() => setWhich("apply")}
          >
            Apply Template
          </button>
          {ctx.permission === "admin" && (
            <button
              role="menuitem"
              className="block w-full px-2 py-1 text-left"
              onClick={() => setWhich("manage")}
            >
              Manage Templates
            </button>
          )}
        </div>
      )}
      <ApplyDialog
        ctx={ctx}
        open={which === "apply"}
        onClose={() => setWhich("")}
      />
      <ManageDialog
        ctx={ctx}
        open={which === "manage"}
        onClose={() => setWhich("")}
      />
    </div>
  );
}
