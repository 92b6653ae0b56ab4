/**
 * Test support: the kit's dialog kinds, cards and alerts on one page, in the theme named by the
 * "theme" query parameter ("light" or "dark"), applied the way the layout applies it. The
 * browser suite opens each dialog and measures its buttons' contrast.
 */
import "../../app/styles/index.css";
import { useState } from "react";
import { createRoot } from "react-dom/client";
import {
  Alert,
  AlertDescription,
  Button,
  Card,
  CardContent,
  CardHeader,
  CardTitle,
  ConfirmProvider,
  Dialog,
  DialogContent,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  Sheet,
  SheetContent,
  SheetHeader,
  SheetTitle,
  useConfirm,
} from "../../kit";
import { applyLightMode } from "../../kit/theme";

applyLightMode(
  new URLSearchParams(location.search).get("theme") === "light",
  "plain",
);

/** Every button variant the kit offers, as a dialog's actions would use them. */
function AllButtons() {
  return (
    <>
      <Button>Save</Button>
      <Button variant="outline">Cancel</Button>
      <Button variant="secondary">Later</Button>
      <Button variant="ghost">Skip</Button>
      <Button variant="destructive">Delete</Button>
      <Button variant="link">Learn more</Button>
    </>
  );
}

function Page() {
  const confirm = useConfirm();
  const [dialog, setDialog] = useState(false);
  const [sheet, setSheet] = useState(false);
  return (
    <div className="space-y-4 p-6">
      <button type="button" onClick={() => setDialog(true)}>
        open dialog
      </button>
      <button type="button" onClick={() => setSheet(true)}>
        open sheet
      </button>
      <button
        type="button"
        onClick={() =>
          void confirm({
            title: "Delete Item",
            message: "Delete it?",
            confirmText: "Delete",
            cancelText: "Cancel",
            destructive: true,
          })
        }
      >
        open destructive confirm
      </button>
      <button
        type="button"
        onClick={() =>
          void confirm({
            title: "Promote",
            message: "Promote them?",
            confirmText: "Promote",
            cancelText: "Cancel",
            destructive: false,
          })
        }
      >
        open confirm
      </button>
      <Card data-testid="kit-card">
        <CardHeader>
          <CardTitle>Card</CardTitle>
        </CardHeader>
        <CardContent className="flex gap-2">
          <AllButtons />
        </CardContent>
      </Card>
      <Alert data-testid="kit-alert">
        <AlertDescription>An alert</AlertDescription>
      </Alert>
      <Dialog open={dialog} onOpenChange={setDialog}>
        <DialogContent data-testid="kit-dialog">
          <DialogHeader>
            <DialogTitle>Dialog</DialogTitle>
          </DialogHeader>
          <DialogFooter>
            <AllButtons />
          </DialogFooter>
        </DialogContent>
      </Dialog>
      <Sheet open={sheet} onOpenChange={setSheet}>
        <SheetContent data-testid="kit-sheet">
          <SheetHeader>
            <SheetTitle>Sheet</SheetTitle>
          </SheetHeader>
          <AllButtons />
        </SheetContent>
      </Sheet>
    </div>
  );
}

createRoot(document.getElementById("root")!).render(
  <ConfirmProvider>
    <Page />
  </ConfirmProvider>,
);
