import { useMemo, useState } from "react";
import { Link, Navigate } from "react-router";
import { useQuery } from "@tanstack/react-query";
import { Loader2 } from "lucide-react";
import { Button } from "../../kit";
import { auth } from "../../identity";
import { repo } from "../data";
import { developerEmails, isPreviousTour, landingView } from "../landing";
import { NewTourDialog } from "../components/NewTourDialog";
import type { Row } from "../vocabulary";

const dmy = (d: unknown) =>
  d
    ? new Date(`${String(d)}T00:00:00`).toLocaleDateString("en-GB", {
        day: "numeric",
        month: "short",
        year: "numeric",
      })
    : "";

export default function Quelvar() {
  const [artist, setArtist] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);
  const [previous, setPrevious] = useState(false);
  const facts = useQuery({
    queryKey: ["quelvarLanding"],
    networkMode: "offlineFirst",
    queryFn: async () => {
      const user = (await auth.me()) as {
        email?: string;
        role?: string;
      } | null;
      if (!user) return null;
      const [tours, artists, permissions, links] = await Promise.all([
        repo("Tour").filter({}),
        repo("Artist").filter({}),
        user.role === "admin"
          ? Promise.resolve([] as Row[])
          : repo("ArtistUserPermission").filter({ user_email: user.email }),
        repo("TourModuleLink").filter({}),
      ]);
      return {
        tours,
        artists,
        permissions,
        links,
        user,
        developerEmails: developerEmails(),
      };
    },
  });
  const view = useMemo(
    () => (facts.data ? landingView(facts.data) : null),
    [facts.data],
  );
  if (facts.isLoading)
    return (
      <Loader2 aria-label="Loading" className="m-8 h-8 w-8 animate-spin" />
    );
  if (facts.isError || !facts.data || !view)
    return <Navigate to="/landing" replace />;
  const shown = view.toursOf(artist);
  const reread = () => facts.refetch();
  const dialog = (
    <NewTourDialog
      open={creating}
      onOpenChange={setCreating}
      artists={view.creatable}
      onCreated={reread}
      onModulesClosed={reread}
    />
  );
  // The dialog keeps one place whichever screen shows, so the modules question that follows a
  // creation survives the screen changing under it.
  const frame = (screen: React.ReactElement) => (
    <>
      {screen}
      {dialog}
    </>
  );
  if (!artist && view.artists.length > 0)
    return frame(
      <div className="space-y-3 p-4">
        <h1 className="text-2xl font-bold">QUELVAR</h1>
        <p>Select an artist to view tours</p>
        <div className="grid gap-2 sm:grid-cols-3">
          {view.artists.map((a) => {
            const n = view.tourCount(a);
            return (
              <button
                key={a}
                type="button"
                className="rounded border p-3 text-left"
                onClick={() => setArtist(a)}
              >
                <div className="font-semibold">{a}</div>
                <div className="text-sm">
                  {n} {n === 1 ? "tour" : "tours"}
                </div>
              </button>
            );
          })}
        </div>
      </div>,
    );
  if (shown.length === 0)
    return frame(
      <div className="space-y-3 p-8 text-center">
        <h1 className="text-2xl font-bold">No Quelvar Tours Yet</h1>
        <p>
          Create your first tour to start adding venues, schedules, and
          production details.
        </p>
        {(view.admin || view.developer) && (
          <Button onClick={() => setCreating(true)}>Create Tour</Button>
        )}
      </div>,
    );
  const current = shown.filter((t) => !isPreviousTour(t));
  const past = shown
    .filter((t) => isPreviousTour(t))
    .sort((a, b) =>
      String(b.end_date || b.start_date || "").localeCompare(
        String(a.end_date || a.start_date || ""),
      ),
    );
  const list = previous ? past : current;
  return frame(
    <div className="space-y-3 p-4">
      <h1 className="text-2xl font-bold">QUELVAR</h1>
      {artist && (
        <p className="flex items-center gap-2">
          <span className="font-semibold">{artist}</span>
          <Button size="sm" variant="outline" onClick={() => setArtist(null)}>
            Change Artist
          </Button>
        </p>
      )}
      {view.admin && (
        <Button size="sm" onClick={() => setCreating(true)}>
          New Tour
        </Button>
      )}
      <div className="flex gap-2">
        <Button
          size="sm"
          variant={previous ? "outline" : "default"}
          onClick={() => setPrevious(false)}
        >
          Current ({current.length})
        </Button>
        <Button
          size="sm"
          variant={previous ? "default" : "outline"}
          onClick={() => setPrevious(true)}
        >
          Previous ({past.length})
        </Button>
      </div>
      {list.length === 0 && (
        <p>
          {previous
            ? "No previous tours yet."
            : "No current or upcoming tours."}
        </p>
      )}
      <ul className="space-y-2">
        {list.map((t) => (
          <li key={t.id} className={previous ? "opacity-60" : ""}>
            <Link
              to={`/quelvar-tour?id=${t.id}`}
              className="block rounded border p-3"
            >
              <div className="font-semibold">{String(t.name ?? "")}</div>
              <div className="text-sm">
                {dmy(t.start_date)} - {dmy(t.end_date)} ·{" "}
                {String(t.status ?? "")}
              </div>
            </Link>
          </li>
        ))}
      </ul>
    </div>,
  );
}
