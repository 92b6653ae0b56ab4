import { useState } from "react";
import { Bus, Car, Hotel, Plane, Ship, Train } from "lucide-react";
import { Button, LAYER, useConfirm } from "../../kit";
import { api } from "../../sync";
import { deleteRow } from "../data";
import {
  BOOKING_STATUSES,
  bookingTitle,
  showTime,
  stayDates,
} from "../bookings";
import type { Row } from "../model";

function TypeIcon({ b }: { b: Row }) {
  if (b.booking_type === "flight")
    return <Plane className="h-4 w-4 text-blue-500" />;
  if (b.booking_type === "hotel")
    return <Hotel className="h-4 w-4 text-purple-500" />;
  const Icon =
    b.transport_type === "train"
      ? Train
      : b.transport_type === "bus"
        ? Bus
        : b.transport_type === "ferry"
          ? Ship
          : Car;
  return <Icon className="h-4 w-4 text-green-500" />;
}

/** One booking: its details and actions, and its source document shown over the page. */
export function BookingCard({
  b,
  canEdit,
  onEdit,
  onSync,
  onChanged,
}: {
  b: Row;
  canEdit: boolean;
  onEdit: () => void;
  onSync: () => void;
  onChanged: () => Promise<unknown>;
}) {
  const confirm = useConfirm();
  const [source, setSource] = useState<string | null>(null);

  const viewSource = async () => {
    const stored = String(b.file_url ?? "");
    const { data, error } = await api.storage.signedUrl("uploads", stored, 300);
    if (error || !data)
      window.alert(
        `Could not open the document: ${error?.message ?? "Storage error"}`,
      );
    else setSource(data);
  };

  const remove = async () => {
    const ok = await confirm({
      title: "Delete Booking",
      message: "Delete this booking? This cannot be undone.",
      confirmText: "Delete",
      destructive: true,
    });
    if (!ok) return;
    await deleteRow("advance_bookings", b.id);
    await onChanged();
  };

  return (
    <>
      <article
        aria-label={bookingTitle(b)}
        className="my-2 rounded border p-2 text-sm"
      >
        <div className="flex items-center gap-2">
          <TypeIcon b={b} />
          <span className="font-semibold">{bookingTitle(b)}</span>
          <span className="rounded-full border px-2 text-xs">
            {BOOKING_STATUSES.find(([v]) => v === b.status)?.[1] ?? "Confirmed"}
          </span>
          {b.sync_status === "synced" && (
            <span className="text-xs text-green-600">Synced</span>
          )}
          {b.sync_status === "out_of_sync" && (
            <span className="text-xs text-amber-600">Out of Sync</span>
          )}
        </div>
        {b.booking_type === "flight" && (
          <div>
            {showTime(b.departure_time)} {String(b.departure_airport ?? "")} →{" "}
            {showTime(b.arrival_time)} {String(b.arrival_airport ?? "")}
            {b.baggage_allowance ? (
              <div>Baggage: {String(b.baggage_allowance)}</div>
            ) : null}
          </div>
        )}
        {b.booking_type === "hotel" && (
          <div>
            {String(b.hotel_address ?? "")}
            <div>
              {stayDates(b)} • {Number(b.number_of_rooms ?? 1)}{" "}
              {Number(b.number_of_rooms ?? 1) === 1 ? "room" : "rooms"}
            </div>
          </div>
        )}
        {b.booking_type === "transport" && (
          <div>
            {String(b.pickup_location ?? "")} →{" "}
            {String(b.dropoff_location ?? "")}
            {b.pickup_time ? ` • ${showTime(b.pickup_time)}` : ""}
          </div>
        )}
        {b.booking_reference ? (
          <div>Ref: {String(b.booking_reference)}</div>
        ) : null}
        <div>
          {(Array.isArray(b.passengers) ? b.passengers : [])
            .map((p: { name?: string }) => p.name)
            .join(", ")}
        </div>
        {b.notes ? (
          <div className="text-slate-500">{String(b.notes)}</div>
        ) : null}
        <div className="mt-1 flex gap-2">
          {b.file_url ? (
            <Button size="sm" variant="outline" onClick={() => viewSource()}>
              View source document
            </Button>
          ) : null}
          {canEdit && b.sync_status !== "synced" && (
            <Button size="sm" variant="outline" onClick={onSync}>
              Sync to Quelvar
            </Button>
          )}
          {canEdit && (
            <>
              <Button size="sm" variant="outline" onClick={onEdit}>
                Edit
              </Button>
              <Button size="sm" variant="outline" onClick={() => remove()}>
                Delete
              </Button>
            </>
          )}
        </div>
      </article>
      {source && (
        <div
          className={`fixed inset-0 ${LAYER.dialog} flex items-center justify-center bg-black/70`}
          onClick={() => setSource(null)}
          role="presentation"
        >
          <div
            className="relative h-[85vh] w-[85vw] bg-white"
            onClick={(e) => e.stopPropagation()}
            role="presentation"
          >
            <button
              type="button"
              aria-label="Close"
              className="absolute right-2 top-2"
              onClick={() => setSource(null)}
            >
              ×
            </button>
            {source.includes(".pdf") ? (
              <iframe
                title="Source document"
                src={source}
                className="h-full w-full"
              />
            ) : (
              <img
                alt="Source document"
                src={source}
                className="h-full w-full object-contain"
              />
            )}
          </div>
        </div>
      )}
    </>
  );
}
