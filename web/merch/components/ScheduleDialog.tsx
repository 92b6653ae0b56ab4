// The day's schedule of the show, as the merchandise seller needs it.
import { useQuery } from "@tanstack/react-query";
import { useNavigate } from "react-router";
import { Button, createPageUrl } from "../../kit";
import { merchRepo as repo } from "../data";
import type { Row } from "../inventory";
import { MerchDialog } from "./ui";

const GROUPS = [
  ["day_before", "Yesterday"],
  ["day_of", "Today"],
  ["day_after", "Tomorrow"],
] as const;

export function ScheduleDialog({
  open,
  onOpenChange,
  show,
}: {
  open: boolean;
  onOpenChange: (o: boolean) => void;
  show: Row;
}) {
  const navigate = useNavigate();
  const tourId = String(show.tour_id ?? "");
  const items = useQuery({
    queryKey: ["merch", "schedule", show.id],
    queryFn: async () =>
      (
        (await repo("QuelvarScheduleItem").filter({
          tour_id: tourId,
          venue_id: show.id,
        })) as Row[]
      ).filter((i) => !i.visibility_mode || i.visibility_mode === "everyone"),
    enabled: open && !!tourId,
    staleTime: 60_000,
    networkMode: "offlineFirst",
  });
  const list = items.data ?? [];
  const groupOf = (i: Row) =>
    i.date_offset === "day_before" || i.date_offset === "day_after"
      ? i.date_offset
      : "day_of";
  const time = (i: Row) => {
    const start = String(i.start_time ?? "").slice(0, 5);
    const end = String(i.end_time ?? "").slice(0, 5);
    if (!start) return "—";
    return end && end !== start ? `${start} – ${end}` : start;
  };
  return (
    <MerchDialog
      open={open}
      onOpenChange={onOpenChange}
      title="Today's schedule"
      footer={
        <>
          <Button
            variant="outline"
            onClick={() => {
              onOpenChange(false);
              navigate(
                `${createPageUrl("QuelvarToday")}?id=${tourId}&returnTo=MerchShow&tourDateId=${show.id}`,
              );
            }}
          >
            Full day view →
          </Button>
          <Button onClick={() => onOpenChange(false)}>Close</Button>
        </>
      }
    >
      <p className="text-sm text-muted-foreground">
        {[show.venue_name || show.name, show.city, show.country]
          .filter(Boolean)
          .map(String)
          .join(" · ")}
      </p>
      {list.length === 0 && (
        <p className="text-sm">No schedule set for this show yet.</p>
      )}
      {GROUPS.map(([key, label]) => {
        const group = list
          .filter((i) => groupOf(i) === key)
          .sort((a, b) =>
            String(a.start_time ?? "").localeCompare(
              String(b.start_time ?? ""),
            ),
          );
        if (!group.length) return null;
        return (
          <div key={key}>
            <p className="font-semibold">{label}</p>
            {group.map((i) => (
              <p key={i.id} className="text-sm">
                <span className="mr-2 font-mono">{time(i)}</span>
                {String(i.title || "Untitled")}
              </p>
            ))}
          </div>
        );
      })}
    </MerchDialog>
  );
}
