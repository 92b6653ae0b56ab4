// The tour page's ways into the day-sheet dialogs: the hero card's "Export" menu and the narrow
// layout's "Export" card. Sharing a live link is for tour admins only.
import { Download } from "lucide-react";
import {
  Button,
  Card,
  CardContent,
  CardHeader,
  CardTitle,
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuTrigger,
} from "../../kit";
import type { DaySheetDialog } from "../travel/DaySheetExport";

type Open = (dialog: Exclude<DaySheetDialog, null>) => void;

export function ExportMenu({
  canShare,
  hasDate,
  onOpen,
}: {
  canShare: boolean;
  hasDate: boolean;
  onOpen: Open;
}) {
  return (
    <DropdownMenu>
      <DropdownMenuTrigger asChild>
        {/* The hero card is orange in both themes: the button keeps its own light face on it. */}
        <Button
          size="sm"
          variant="outline"
          className="border-slate-900/20 bg-white/80 text-slate-900 hover:bg-white hover:text-slate-900"
        >
          <Download className="mr-1 h-4 w-4" />
          Export
        </Button>
      </DropdownMenuTrigger>
      <DropdownMenuContent align="end">
        <DropdownMenuItem disabled={!hasDate} onSelect={() => onOpen("one")}>
          Export Day as PDF
        </DropdownMenuItem>
        <DropdownMenuItem onSelect={() => onOpen("many")}>
          Export Multiple Days as PDF
        </DropdownMenuItem>
        {canShare && hasDate && (
          <DropdownMenuItem onSelect={() => onOpen("share")}>
            Share Live Link
          </DropdownMenuItem>
        )}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}

export function ExportCard({
  canShare,
  onOpen,
}: {
  canShare: boolean;
  onOpen: Open;
}) {
  return (
    <Card>
      <CardHeader>
        <CardTitle>Export</CardTitle>
      </CardHeader>
      <CardContent className="flex flex-wrap gap-2">
        <Button size="sm" variant="outline" onClick={() => onOpen("one")}>
          Export Daysheet
        </Button>
        <Button size="sm" variant="outline" onClick={() => onOpen("many")}>
          Export All Daysheets
        </Button>
        {canShare && (
          <Button size="sm" variant="outline" onClick={() => onOpen("share")}>
            Share Live Link
          </Button>
        )}
      </CardContent>
    </Card>
  );
}
