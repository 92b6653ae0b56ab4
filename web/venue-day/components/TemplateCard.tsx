import type { DayContext } from "../dayContext";
import { plural, templateItems } from "../templates";
import type { Row } from "../vocabulary";

/** A template as both dialogs list it: name, description and how many items it holds. */
export function TemplateCard({ template }: { template: Row }) {
  return (
    <div className="min-w-0">
      <div className="font-medium">{String(template.name ?? "")}</div>
      {!!template.description && (
        <div className="text-xs text-muted-foreground">
          {String(template.description)}
        </div>
      )}
      <div className="text-xs">
        {plural(templateItems(template).length, "item")}
      </div>
    </div>
  );
}

/** What the schedule's "Templates" menu hands each of its dialogs. */
export interface TemplateDialogProps {
  ctx: DayContext;
  open: boolean;
  onClose: () => void;
}
