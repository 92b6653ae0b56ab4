// The road list's first view: a card per artist the user is offered, with their first tours.
import { Card } from "../../kit";

type Row = Record<string, unknown> & { id: string };

export function RoadArtistGrid({
  offered,
  visible,
  onPick,
}: {
  offered: Row[];
  /** The tours the user may see, of every artist. */
  visible: Row[];
  onPick: (artist: string) => void;
}) {
  return (
    <div className="grid gap-3 sm:grid-cols-2 lg:grid-cols-3">
      {offered.map((a) => {
        const mine = visible.filter((t) => t.artist_name === a.name);
        return (
          <Card
            key={a.id}
            role="button"
            tabIndex={0}
            className="cursor-pointer p-4"
            onClick={() => onPick(String(a.name))}
          >
            <h3 className="font-semibold">{String(a.name)}</h3>
            <p className="text-sm text-muted-foreground">
              {mine.length} {mine.length === 1 ? "tour" : "tours"}
            </p>
            {mine.length === 0 ? (
              <p className="text-sm">No tours yet</p>
            ) : (
              <ul className="text-sm">
                {mine.slice(0, 3).map((t) => (
                  <li key={t.id} className="flex items-center gap-2">
                    <span
                      className={`h-2 w-2 rounded-full ${t.status === "active" ? "bg-green-500" : t.status === "planning" ? "bg-cyan-500" : "bg-gray-400"}`}
                    />
                    {String(t.name ?? "")}
                  </li>
                ))}
                {mine.length > 3 && <li>+{mine.length - 3} more</li>}
              </ul>
            )}
          </Card>
        );
      })}
    </div>
  );
}
