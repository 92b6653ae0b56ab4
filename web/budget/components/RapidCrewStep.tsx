// The rapid budget's second step: the artist and which of their crew go.
import { useQuery } from "@tanstack/react-query";
import { Button, Card, Label } from "../../kit";
import { crewEntry } from "../reports/rapidBudget";
import { entities, gbp, type RapidStepProps } from "./rapidShared";

export function RapidCrewStep({ s, merge }: RapidStepProps) {
  const artists = useQuery({
    queryKey: ["artists"],
    queryFn: () => entities.Artist.list(),
    networkMode: "offlineFirst",
  });
  const crew = useQuery({
    queryKey: ["crewMembers", s.artist_name],
    queryFn: () => entities.CrewMember.filter({ artist_name: s.artist_name }),
    enabled: !!s.artist_name,
    networkMode: "offlineFirst",
  });
  const chooseArtist = (id: string) => {
    const a = (artists.data ?? []).find((x) => x.id === id);
    merge({
      artist_id: id,
      artist_name: String(a?.name ?? ""),
      selected_crew_ids: [],
      crew_data: [],
      crew_travel_costs: [],
    });
  };
  const setCrew = (ids: string[]) => {
    const rows = (crew.data ?? []).filter((c) => ids.includes(c.id));
    merge({
      selected_crew_ids: ids,
      crew_data: rows.map(crewEntry),
      crew_travel_costs: [],
    });
  };

  return (
    <Card className="flex flex-col gap-3 p-4">
      <h2 className="font-semibold">Step 2: Artist &amp; Crew Selection</h2>
      <Label htmlFor="rb-artist">Select Artist *</Label>
      <select
        id="rb-artist"
        className="border"
        value={s.artist_id}
        onChange={(e) => chooseArtist(e.target.value)}
      >
        <option value="">Choose an artist...</option>
        {(artists.data ?? []).map((a) => (
          <option key={a.id} value={a.id}>
            {String(a.name ?? "")}
          </option>
        ))}
      </select>
      {s.artist_id && (
        <>
          <div className="flex items-center gap-2">
            <h3 className="font-semibold">Select Crew Members</h3>
            <Button
              size="sm"
              variant="outline"
              onClick={() => setCrew((crew.data ?? []).map((c) => c.id))}
            >
              Select All
            </Button>
            <Button size="sm" variant="outline" onClick={() => setCrew([])}>
              Clear All
            </Button>
          </div>
          {(crew.data ?? []).length === 0 ? (
            <p className="text-sm">
              No crew members found for {s.artist_name}
              <br />
              Add crew in Artist Management first
            </p>
          ) : (
            <div className="grid grid-cols-2 gap-2">
              {(crew.data ?? []).map((c) => {
                const on = s.selected_crew_ids.includes(c.id);
                return (
                  <button
                    type="button"
                    key={c.id}
                    aria-pressed={on}
                    className={`rounded border p-2 text-left text-sm ${on ? "border-primary bg-primary/10" : ""}`}
                    onClick={() =>
                      setCrew(
                        on
                          ? s.selected_crew_ids.filter((x) => x !== c.id)
                          : [...s.selected_crew_ids, c.id],
                      )
                    }
                  >
                    <strong>{String(c.crew_name ?? c.name ?? "")}</strong>{" "}
                    {String(c.role ?? "")}
                    <div>
                      Show: {gbp(c.show_day_rate)} Travel:{" "}
                      {gbp(c.travel_day_rate)} Per Diem: {gbp(c.per_diem_rate)}
                    </div>
                    <div>
                      {String(c.home_location ?? "")}
                      {c.nearest_major_station
                        ? ` • ${String(c.nearest_major_station)}`
                        : ""}
                    </div>
                  </button>
                );
              })}
            </div>
          )}
          <p className="text-sm">
            {s.selected_crew_ids.length} crew member(s) selected
          </p>
        </>
      )}
    </Card>
  );
}
