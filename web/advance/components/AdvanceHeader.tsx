// The advance page's header: back, the tour, syncing, and for editors the form templates and
// a test e-mail.
import { useState } from "react";
import { Link } from "react-router";
import { useQueryClient } from "@tanstack/react-query";
import { ChevronLeft, RefreshCw } from "lucide-react";
import { Button, toast } from "../../kit";
import { messageOf } from "../../data/logger";
import type { Row } from "../model";
import { sendTestEmail } from "../send";
import { TemplateEditor } from "./TemplateEditor";

const wait = (ms: number) => new Promise((r) => setTimeout(r, ms));

export function AdvanceHeader({
  tourId,
  tour: t,
  back,
  editor,
  email,
  list,
  templates,
  riderPacks,
  templateOf,
  reload,
}: {
  tourId: string;
  tour: Row;
  back: string;
  editor: boolean;
  /** The user's address, where the test e-mail goes. */
  email: string | undefined;
  list: Row[];
  templates: Row[];
  riderPacks: Row[];
  templateOf: (category: string) => Row | null;
  reload: () => Promise<unknown>;
}) {
  const qc = useQueryClient();
  const [syncing, setSyncing] = useState(false);
  const [editorOpen, setEditorOpen] = useState(false);
  const testEmail = async () => {
    if (!email) return;
    if (list.length === 0) {
      window.alert("No venues found to test with");
      return;
    }
    try {
      await sendTestEmail(t, list[0], templateOf("general"), email);
      window.alert(`✅ Test email sent to ${email}`);
    } catch (e) {
      window.alert(`❌ Failed to send test email: ${messageOf(e)}`);
    }
  };

  const sync = async () => {
    setSyncing(true);
    try {
      await Promise.all([
        reload(),
        qc.invalidateQueries({ queryKey: ["advanceShows", tourId] }),
      ]);
      // A re-read that failed leaves the page as it was: say so, not that it is up to date.
      const failed = [
        ["advanceData", tourId],
        ["advanceShows", tourId],
      ]
        .map((queryKey) => qc.getQueryState(queryKey)?.error)
        .find(Boolean);
      if (failed)
        toast({
          title: "Could not sync",
          description: messageOf(failed),
          variant: "destructive",
        });
      await wait(500);
    } finally {
      setSyncing(false);
    }
  };

  return (
    <>
      <header className="flex flex-wrap items-center gap-3 border-b p-3">
        <Link to={back} aria-label="Back">
          <ChevronLeft className="h-5 w-5" />
        </Link>
        <div className="flex-1">
          <h1 className="text-xl font-bold">Advance</h1>
          <div className="text-sm text-slate-500">
            {String(t.name ?? "")} • {String(t.artist_name ?? "")}
          </div>
        </div>
        <Button
          variant="outline"
          size="sm"
          onClick={() => sync()}
          disabled={syncing}
        >
          <RefreshCw
            className={`mr-1 h-4 w-4 ${syncing ? "animate-spin" : ""}`}
          />
          {syncing ? "Syncing" : "Sync"}
        </Button>
        {editor && (
          <>
            <Button
              variant="outline"
              size="sm"
              onClick={() => setEditorOpen(true)}
            >
              Edit Forms
            </Button>
            <Button variant="outline" size="sm" onClick={() => testEmail()}>
              Send Test Email
            </Button>
          </>
        )}
      </header>

      {editorOpen && (
        <TemplateEditor
          open={editorOpen}
          onOpenChange={setEditorOpen}
          tourId={tourId}
          templates={templates}
          riderPacks={riderPacks}
          onSaved={() =>
            void qc.invalidateQueries({
              queryKey: ["advanceTemplates", tourId],
            })
          }
        />
      )}
    </>
  );
}
