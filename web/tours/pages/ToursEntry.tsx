import { useEffect, useId, useState } from "react";
import { Label, PagePlaceholder } from "../../app/kit";
import { api, type EntityRecord } from "../../sync/index";
import { CreateTourDialog } from "../createTour/index";
import { createTourFromBudgetingList } from "../pipelines";

/**
 * The Budgeting tours list: its list is still to come. The dialog has no artist field, so the
 * artist chosen here is the one every tour created from this page belongs to.
 */
export default function ToursEntry() {
  const id = useId();
  const [artists, setArtists] = useState<string[]>([]);
  const [selected, setSelected] = useState("");

  useEffect(() => {
    let live = true;
    api.entities.Artist.list()
      .catch((): EntityRecord[] => [])
      .then((rows) => {
        if (!live) return;
        const names = [
          ...new Set(
            rows
              .map((a) => (typeof a.name === "string" ? a.name : ""))
              .filter(Boolean),
          ),
        ];
        setArtists(names.sort((a, b) => a.localeCompare(b)));
      });
    return () => {
      live = false;
    };
  }, []);

  return (
    <div className="space-y-4" data-testid="tours-entry">
      <PagePlaceholder name="Tours" />
      <div className="mx-auto flex max-w-md items-end gap-3">
        <div className="flex-1">
          <Label htmlFor={`${id}-artist`}>Artist</Label>
          <select
            id={`${id}-artist`}
            className="flex h-9 w-full rounded-md border border-input bg-transparent px-3 text-sm"
            value={selected}
            onChange={(e) => setSelected(e.target.value)}
          >
            <option value="">Select an artist...</option>
            {artists.map((name) => (
              <option key={name} value={name}>
                {name}
              </option>
            ))}
          </select>
        </div>
        <CreateTourDialog
          defaultArtist={selected || null}
          onCreateTour={createTourFromBudgetingList}
        />
      </div>
    </div>
  );
}
