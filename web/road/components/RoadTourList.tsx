// One artist's road tours, current ones first and past ones dimmed below, each opening its
// dashboard; an editor of the artist may delete a tour with its expenses and cash entries.
import { Trash2 } from "lucide-react";
import { useNavigate } from "react-router";
import { Button, Card, formatDate, toast, useConfirm } from "../../kit";
import { createLogger, messageOf } from "../../data/logger";
import { api } from "../../sync";
import { isPastTour, sortRoadTours } from "../tourList";

type Row = Record<string, unknown> & { id: string };

const logger = createLogger("RoadTourList");

export function RoadTourList({
  artist,
  visible,
  isAdmin,
  editorOf,
  onCreate,
  onDeleted,
}: {
  artist: string;
  visible: Row[];
  isAdmin: boolean;
  editorOf: (artistName: unknown) => boolean;
  onCreate: () => void;
  onDeleted: () => void;
}) {
  const navigate = useNavigate();
  const confirm = useConfirm();
  const deleteTour = async (t: Row) => {
    const yes = await confirm({
      title: "Delete Tour",
      message:
        "Are you sure you want to delete this tour and all its expenses? This cannot be undone.",
      confirmText: "Delete",
      cancelText: "Cancel",
      destructive: true,
    });
    if (!yes) return;
    try {
      const [expenses, cash] = await Promise.all([
        api.entities.Expense.filter({ tour_id: t.id }),
        api.entities.CashEntry.filter({ tour_id: t.id }),
      ]);
      await Promise.all([
        ...expenses.map((e) => api.entities.Expense.delete(String(e.id))),
        ...cash.map((c) => api.entities.CashEntry.delete(String(c.id))),
      ]);
      await api.entities.Tour.delete(t.id);
    } catch (e) {
      logger.error("Delete failed:", e);
      toast({
        title: "Could not delete the tour",
        description: messageOf(e),
        variant: "destructive",
      });
    }
    // What was deleted before a failure leaves the list too.
    onDeleted();
  };

  const mine = sortRoadTours(
    visible.filter((t) => t.artist_name === artist && t.name),
  );
  const now = Date.now();
  const current = mine.filter((t) => !isPastTour(t, now));
  const past = mine
    .filter((t) => isPastTour(t, now))
    .sort((a, b) =>
      String(b.end_date || b.start_date).localeCompare(
        String(a.end_date || a.start_date),
      ),
    );
  const card = (t: Row, dim: boolean) => (
    <Card
      key={t.id}
      className={`flex items-center justify-between p-4 ${dim ? "opacity-60" : ""}`}
    >
      <button
        type="button"
        className="flex-1 text-left"
        onClick={() =>
          navigate(`/on-the-road-dashboard?id=${encodeURIComponent(t.id)}`)
        }
      >
        <div className="font-semibold">{String(t.name || "Untitled Tour")}</div>
        <div className="text-sm text-muted-foreground">
          {String(t.artist_name || "Unknown Artist")}
        </div>
        <div className="text-sm">
          {formatDate(t.start_date as string, "MMM d")} –{" "}
          {formatDate(t.end_date as string, "MMM d, yyyy")}
        </div>
      </button>
      {editorOf(t.artist_name) && (
        <Button
          size="sm"
          variant="ghost"
          title="Delete"
          onClick={() => deleteTour(t)}
        >
          <Trash2 className="h-4 w-4" />
        </Button>
      )}
    </Card>
  );
  if (mine.length === 0)
    return (
      <div className="p-8 text-center">
        <h2 className="text-lg font-semibold">No Tours for {artist}</h2>
        <p>Create a tour to start tracking finances on the road</p>
        {isAdmin && <Button onClick={onCreate}>Create Tour</Button>}
      </div>
    );
  return (
    <div className="grid gap-4">
      <section>
        <h2 className="mb-2 font-semibold">Current / Upcoming Tours</h2>
        <div className="grid gap-2">{current.map((t) => card(t, false))}</div>
      </section>
      {past.length > 0 && (
        <section>
          <h2 className="mb-2 font-semibold">Previous Tours</h2>
          <div className="grid gap-2">{past.map((t) => card(t, true))}</div>
        </section>
      )}
    </div>
  );
}
