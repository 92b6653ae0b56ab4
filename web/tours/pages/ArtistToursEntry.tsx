import { useEffect, useMemo, useState } from "react";
import { useLocation } from "react-router";
import { PagePlaceholder, getUrlParams, useConfirm } from "../../app/kit";
import { api, type EntityRecord } from "../../sync/index";
import { CreateTourDialog } from "../createTour/index";
import { createTourForArtist, type Payload } from "../pipelines";

interface ArtistRef {
  id: string | null;
  name: string;
}

/** The user's artist of that name (first match), or null. */
async function findArtist(name: string): Promise<ArtistRef | null> {
  const artists: EntityRecord[] = await api.entities.Artist.list().catch(
    () => [],
  );
  const hit = artists.find((a) => a.name === name);
  return hit ? { id: typeof hit.id === "string" ? hit.id : null, name } : null;
}

/** The artist's tours page: its list is still to come; tours can already be created here. */
export default function ArtistToursEntry() {
  const location = useLocation();
  const confirm = useConfirm();
  const artistName = useMemo(
    () => getUrlParams().get("artist") ?? "",
    // The router's location is what changes; the parameter is read from the address.
    [location.search, location.hash], // eslint-disable-line react-hooks/exhaustive-deps
  );
  const [artist, setArtist] = useState<ArtistRef | null>(null);

  useEffect(() => {
    let live = true;
    setArtist(null);
    if (artistName)
      void findArtist(artistName).then((a) => live && setArtist(a));
    return () => {
      live = false;
    };
  }, [artistName]);

  const onCreateTour = async (payload: Payload) => {
    if (!artist) throw new Error("Please select an artist");
    return createTourForArtist(payload, {
      artist,
      confirm: (message) => confirm(message),
    });
  };

  return (
    <div className="space-y-4" data-testid="artist-tours-entry">
      <PagePlaceholder name="ArtistTours" />
      <div className="flex justify-center">
        <CreateTourDialog
          defaultArtist={artist?.name ?? null}
          onCreateTour={onCreateTour}
        />
      </div>
    </div>
  );
}
