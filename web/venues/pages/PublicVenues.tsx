import { useQuery } from "@tanstack/react-query";
import { useState } from "react";
import { Link } from "react-router";
import { Input } from "../../kit";
import { PublicFrame, Waiting } from "../components/PublicFrame";
import { listVenues, PUBLIC_VENUES_KEY } from "../venueData";
import { capacityLine, matchesSearch, placeLine, text } from "../venueFields";

/** The public directory: search and list. */
export default function PublicVenues() {
  const [search, setSearch] = useState("");
  const { data, isLoading } = useQuery({
    queryKey: PUBLIC_VENUES_KEY,
    queryFn: () => listVenues(),
    staleTime: 60_000,
  });
  const q = search.trim();
  const shown = (data ?? []).filter((v) => matchesSearch(v, q));
  return (
    <PublicFrame>
      <h1 className="text-3xl font-bold">Venue Directory</h1>
      <p className="mt-1 text-muted-foreground">
        Quelvar Suite's community-curated database of live music venues.
        Capacity, quelvar notes, tech specs and accessibility info, contributed
        by touring professionals.
      </p>
      <Input
        className="my-4"
        placeholder="Search by name, city, country or region"
        value={search}
        onChange={(e) => setSearch(e.target.value)}
      />
      <div className="mb-3 flex items-center justify-between text-sm">
        <span data-testid="venue-count">
          {shown.length.toLocaleString()}{" "}
          {shown.length === 1 ? "venue" : "venues"}
          {q ? ` matching "${q}"` : ""}
        </span>
        <Link to="/venues/submit">+ Add a venue</Link>
      </div>
      {isLoading ? (
        <Waiting />
      ) : shown.length === 0 && q ? (
        <p className="text-muted-foreground">No venues match "{q}".</p>
      ) : (
        <div className="grid gap-3 sm:grid-cols-2">
          {shown.map((v) => (
            <Link
              key={text(v.id)}
              to={`/venues/${text(v.id)}`}
              className="rounded border p-3 hover:bg-muted"
              data-testid="venue-card"
            >
              <p className="font-semibold">{text(v.name)}</p>
              <p className="text-sm text-muted-foreground">{placeLine(v)}</p>
              {capacityLine(v) && <p className="text-sm">{capacityLine(v)}</p>}
              {text(v.venue_type) && (
                <p className="text-sm text-muted-foreground">
                  {text(v.venue_type)}
                </p>
              )}
            </Link>
          ))}
        </div>
      )}
    </PublicFrame>
  );
}
