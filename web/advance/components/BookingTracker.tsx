import { useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import {
  Button,
  Dialog,
  DialogContent,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  Input,
  Label,
} from "../../kit";
import { api, sanitizeUploadName } from "../../sync";
import { createLogger, messageOf } from "../../data/logger";
import { insertRow, invokeFunction, rowsOf, updateRow } from "../data";
import {
  BOOKING_STATUSES,
  BOOKING_TYPES,
  TRANSPORT_TYPES,
  bookingDates,
  bookingDocumentPrompt,
  bookingTitle,
  bookingsFromAnswer,
  groupBookingsByDate,
  syncBookingToQuelvar,
} from "../bookings";
import type { Row } from "../model";
import { BookingCard } from "./BookingCard";
import { BookingExports } from "./BookingExports";

const logger = createLogger("advance");
const REFRESH_MS = 15_000;

const longDate = (d: string) =>
  new Date(`${d}T00:00:00`).toLocaleDateString("en-GB", {
    weekday: "long",
    day: "numeric",
    month: "long",
    year: "numeric",
  });

async function base64Of(blob: Blob): Promise<string> {
  const bytes = new Uint8Array(await blob.arrayBuffer());
  let text = "";
  for (let i = 0; i < bytes.length; i += 0x8000)
    text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text);
}

/** Images go at most 1,500 px on their longer side as JPEG; other files unchanged. */
async function inlineFile(
  file: File,
): Promise<{ base64: string; media_type: string }> {
  if (file.type.startsWith("image/")) {
    const bitmap = await createImageBitmap(file);
    const scale = Math.min(1, 1500 / Math.max(bitmap.width, bitmap.height));
    const canvas = document.createElement("canvas");
    canvas.width = Math.round(bitmap.width * scale);
    canvas.height = Math.round(bitmap.height * scale);
    canvas
      .getContext("2d")
      ?.drawImage(bitmap, 0, 0, canvas.width, canvas.height);
    const blob = await new Promise<Blob | null>((r) =>
      canvas.toBlob(r, "image/jpeg", 0.85),
    );
    if (blob) return { base64: await base64Of(blob), media_type: "image/jpeg" };
  }
  return {
    base64: await base64Of(file),
    media_type: file.type || "application/pdf",
  };
}

const EMPTY_BOOKING: Row = {
  id: "",
  booking_type: "flight",
  status: "confirmed",
  number_of_rooms: 1,
  transport_type: "transfer",
  passengers: [],
  booking_date: "",
};

/** The "Bookings" tab: flights, hotels and transport, read from confirmations or typed in. */
export function BookingTracker({
  tourId,
  tour,
  shows,
  canEdit,
}: {
  tourId: string;
  tour: Row;
  shows: Row[];
  canEdit: boolean;
}) {
  const qc = useQueryClient();
  const [paused, setPaused] = useState(false);
  const bookings = useQuery({
    queryKey: ["advanceBookings", tourId],
    queryFn: () => rowsOf("advance_bookings", { tour_id: tourId }),
    refetchInterval: paused ? false : REFRESH_MS,
    staleTime: 5_000,
  });
  const [filter, setFilter] = useState<"all" | "travel" | "hotel">("all");
  const [progress, setProgress] = useState<string | null>(null);
  const [failures, setFailures] = useState<string[]>([]);
  const [notice, setNotice] = useState<string | null>(null);
  const [editing, setEditing] = useState<Row | null>(null);
  const [syncing, setSyncing] = useState<Row | null>(null);
  const [folded, setFolded] = useState<Set<string>>(new Set());
  const refresh = () =>
    qc.invalidateQueries({ queryKey: ["advanceBookings", tourId] });

  const list = (bookings.data ?? []).filter((b) =>
    filter === "all"
      ? true
      : filter === "hotel"
        ? b.booking_type === "hotel"
        : b.booking_type !== "hotel",
  );

  const readDocuments = async (files: File[]) => {
    setFailures([]);
    setPaused(true);
    const found: Row[] = [];
    const failed: string[] = [];
    for (const [i, file] of files.entries()) {
      setProgress(
        files.length > 1
          ? `Processing ${i + 1} of ${files.length}...`
          : "Analysing booking confirmation...",
      );
      // The document is kept by its stored path; it is signed only when someone views it.
      let path: string | null =
        `booking-docs/${Date.now()}-${sanitizeUploadName(file.name).replace(/[^A-Za-z0-9._-]/g, "_")}`;
      const stored = await api.storage.upload("uploads", path, file, {
        contentType: file.type || undefined,
      });
      if (stored.error) {
        logger.error(
          "[BookingTracker] storing the document failed:",
          stored.error.message,
        );
        path = null;
      }
      try {
        const answer = await invokeFunction("invoke-ai", {
          prompt: bookingDocumentPrompt(),
          inline_image: await inlineFile(file),
        }).catch(() => {
          throw new Error("AI analysis failed");
        });
        const text = String(answer.text ?? answer.response ?? "");
        found.push(
          ...bookingsFromAnswer(text, { file_url: path, file_name: file.name }),
        );
      } catch (e) {
        failed.push(`${file.name}: ${messageOf(e)}`);
      }
    }
    setProgress(null);
    const temps = found.map((b) => ({
      ...b,
      tour_id: tourId,
      id: `temp_${Date.now()}_${Math.random().toString(36).slice(2, 11)}`,
    }));
    qc.setQueryData<Row[]>(["advanceBookings", tourId], (old) => [
      ...(old ?? []),
      ...temps,
    ]);
    await Promise.all(
      temps.map(async (t) => {
        const now = new Date().toISOString();
        try {
          const made = await insertRow("advance_bookings", {
            ...t,
            id: crypto.randomUUID(),
            created_at: now,
            updated_at: now,
          });
          qc.setQueryData<Row[]>(["advanceBookings", tourId], (old) =>
            (old ?? []).map((x) => (x.id === t.id ? made : x)),
          );
        } catch (e) {
          logger.error("[BookingTracker] creating a booking failed:", e);
          qc.setQueryData<Row[]>(["advanceBookings", tourId], (old) =>
            (old ?? []).filter((x) => x.id !== t.id),
          );
        }
      }),
    );
    setFailures(failed);
    if (found.length) {
      setNotice("Bookings extracted successfully!");
      setTimeout(() => setNotice(null), 3_000);
    }
    setTimeout(() => {
      setPaused(false);
      void refresh();
    }, 15_000);
  };

  const groups = groupBookingsByDate(list);
  return (
    <div className="space-y-3">
      {canEdit && (
        <label
          className="block cursor-pointer rounded border-2 border-dashed p-4 text-center text-sm"
          onDragOver={(e) => e.preventDefault()}
          onDrop={(e) => {
            e.preventDefault();
            void readDocuments(Array.from(e.dataTransfer.files));
          }}
        >
          {progress ?? (
            <>
              Drop one or more booking confirmations here or{" "}
              <span className="underline">browse</span>
            </>
          )}
          <input
            type="file"
            hidden
            multiple
            accept=".pdf,.png,.jpg,.jpeg,.xlsx,.csv"
            aria-label="Booking confirmations"
            onChange={(e) => {
              const files = Array.from(e.target.files ?? []);
              e.target.value = "";
              void readDocuments(files);
            }}
          />
        </label>
      )}
      {notice && (
        <div className="rounded border border-green-500 p-2 text-sm">
          {notice}
        </div>
      )}
      {failures.length > 0 && (
        <div role="alert" className="rounded border border-red-500 p-2 text-sm">
          {failures.join("; ")}{" "}
          <Button size="sm" variant="ghost" onClick={() => setFailures([])}>
            Dismiss
          </Button>
        </div>
      )}
      <div className="flex flex-wrap items-center gap-2">
        {(
          [
            ["all", "All"],
            ["travel", "Travel"],
            ["hotel", "Accommodation"],
          ] as const
        ).map(([v, label]) => (
          <Button
            key={v}
            size="sm"
            variant={filter === v ? "default" : "outline"}
            onClick={() => setFilter(v)}
          >
            {label}
          </Button>
        ))}
        <div className="flex-1" />
        {list.length > 0 && <BookingExports bookings={list} tour={tour} />}
        {canEdit && (
          <Button size="sm" onClick={() => setEditing({ ...EMPTY_BOOKING })}>
            Add Booking
          </Button>
        )}
      </div>
      {list.length === 0 ? (
        <div className="text-center text-sm">
          <div className="font-semibold">No bookings yet</div>
          <div>Add bookings manually or drop a confirmation document above</div>
        </div>
      ) : (
        groups.map((g) => (
          <section
            key={g.date}
            aria-label={
              g.date === "unassigned" ? "No Date Assigned" : longDate(g.date)
            }
          >
            <button
              type="button"
              className="w-full text-left font-semibold"
              onClick={() =>
                setFolded((f) => {
                  const n = new Set(f);
                  if (n.has(g.date)) n.delete(g.date);
                  else n.add(g.date);
                  return n;
                })
              }
            >
              {g.date === "unassigned" ? "No Date Assigned" : longDate(g.date)}{" "}
              ({g.bookings.length})
            </button>
            {!folded.has(g.date) &&
              g.bookings.map((b) => (
                <BookingCard
                  key={`${g.date}-${b.id}`}
                  b={b}
                  canEdit={canEdit}
                  onEdit={() => setEditing(b)}
                  onSync={() => setSyncing(b)}
                  onChanged={refresh}
                />
              ))}
          </section>
        ))
      )}
      {editing && (
        <BookingForm
          booking={editing}
          shows={shows}
          onClose={() => setEditing(null)}
          onSave={async (row) => {
            const now = new Date().toISOString();
            if (editing.id)
              await updateRow("advance_bookings", editing.id, {
                ...row,
                updated_at: now,
              });
            else
              await insertRow("advance_bookings", {
                ...row,
                id: crypto.randomUUID(),
                tour_id: tourId,
                created_at: now,
                updated_at: now,
              });
            setEditing(null);
            await refresh();
          }}
        />
      )}
      {syncing && (
        <SyncDialog
          booking={syncing}
          shows={shows}
          onClose={() => setSyncing(null)}
          onDone={async (n) => {
            setSyncing(null);
            await refresh();
            setNotice(`Synced to ${n} Quelvar ${n === 1 ? "date" : "dates"}`);
            setTimeout(() => setNotice(null), 3_000);
          }}
        />
      )}
    </div>
  );
}

const chipDate = (d: string) =>
  new Date(`${d}T00:00:00`).toLocaleDateString("en-GB", {
    day: "numeric",
    month: "short",
  });

function BookingForm({
  booking,
  shows,
  onClose,
  onSave,
}: {
  booking: Row;
  shows: Row[];
  onClose: () => void;
  onSave: (row: Record<string, unknown>) => Promise<void>;
}) {
  const [form, setForm] = useState<Row>({ ...booking });
  const [passenger, setPassenger] = useState({ name: "", email: "" });
  const set =
    (k: string) =>
    (
      e: React.ChangeEvent<
        HTMLInputElement | HTMLSelectElement | HTMLTextAreaElement
      >,
    ) =>
      setForm((f) => ({ ...f, [k]: e.target.value }));
  const dates = new Set(bookingDates(form));
  const toggleDate = (d: string) => {
    const next = new Set(dates);
    if (next.has(d)) next.delete(d);
    else next.add(d);
    setForm((f) => ({ ...f, booking_date: [...next].sort().join(",") }));
  };
  const passengers = (
    Array.isArray(form.passengers) ? form.passengers : []
  ) as { name: string; email?: string }[];
  const addPassenger = () => {
    if (!passenger.name.trim()) return;
    setForm((f) => ({
      ...f,
      passengers: [
        ...passengers,
        { name: passenger.name.trim(), email: passenger.email.trim() },
      ],
    }));
    setPassenger({ name: "", email: "" });
  };
  const field = (k: string, label: string, placeholder = "") => (
    <div>
      <Label htmlFor={`bk-${k}`}>{label}</Label>
      <Input
        id={`bk-${k}`}
        placeholder={placeholder}
        value={String(form[k] ?? "")}
        onChange={set(k)}
      />
    </div>
  );
  const save = () => {
    const { id: _id, ...rest } = form;
    return onSave({
      ...rest,
      number_of_rooms: Number(form.number_of_rooms) || 1,
    }).catch((e) => window.alert(messageOf(e)));
  };
  return (
    <Dialog open onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-h-[90vh] overflow-y-auto">
        <DialogHeader>
          <DialogTitle>
            {booking.id ? "Edit Booking" : "Add Booking"}
          </DialogTitle>
        </DialogHeader>
        <div className="flex gap-2">
          {BOOKING_TYPES.map(([v, label]) => (
            <Button
              key={v}
              size="sm"
              variant={form.booking_type === v ? "default" : "outline"}
              onClick={() => setForm((f) => ({ ...f, booking_type: v }))}
            >
              {label}
            </Button>
          ))}
        </div>
        <div>
          <Label>Dates</Label>
          <div className="flex flex-wrap gap-1">
            {shows.map((s) => {
              const d = String(s.date).slice(0, 10);
              return (
                <Button
                  key={s.id}
                  size="sm"
                  variant={dates.has(d) ? "default" : "outline"}
                  aria-pressed={dates.has(d)}
                  onClick={() => toggleDate(d)}
                >
                  {chipDate(d)} — {String(s.name || s.city || "")}
                </Button>
              );
            })}
          </div>
        </div>
        {field("booking_reference", "Booking Ref", "e.g. NPWG5N")}
        <div>
          <Label htmlFor="bk-status">Status</Label>
          <select
            id="bk-status"
            className="w-full rounded border bg-transparent px-2 py-1"
            value={String(form.status)}
            onChange={set("status")}
          >
            {BOOKING_STATUSES.map(([v, label]) => (
              <option key={v} value={v}>
                {label}
              </option>
            ))}
          </select>
        </div>
        {form.booking_type === "flight" && (
          <>
            {field("airline_name", "Airline", "e.g. WizzAir")}
            {field("flight_number", "Flight No", "e.g. W43302")}
            {field("baggage_allowance", "Baggage", "e.g. Large Carry on")}
            {field("departure_time", "Departs", "08:15")}
            {field("departure_airport", "Departure airport", "LTN")}
            {field("arrival_time", "Arrives", "13:10")}
            {field("arrival_airport", "Arrival airport", "CLJ")}
          </>
        )}
        {form.booking_type === "hotel" && (
          <>
            {field("property_name", "Hotel Name")}
            {field("hotel_address", "Address", "Full address")}
            {field("check_in_date", "Check In")}
            {field("check_out_date", "Check Out")}
            {field("number_of_rooms", "Rooms")}
            {field("room_type", "Room Type", "e.g. Twin")}
            {field("hotel_phone", "Phone")}
            {field("hotel_website", "Website")}
          </>
        )}
        {form.booking_type === "transport" && (
          <>
            <div>
              <Label htmlFor="bk-transport_type">Transport Type</Label>
              <select
                id="bk-transport_type"
                className="w-full rounded border bg-transparent px-2 py-1"
                value={String(form.transport_type)}
                onChange={set("transport_type")}
              >
                {TRANSPORT_TYPES.map(([v, label]) => (
                  <option key={v} value={v}>
                    {label}
                  </option>
                ))}
              </select>
            </div>
            {field("transport_provider", "Provider", "e.g. Hertz")}
            {field("vehicle_details", "Vehicle", "e.g. 9-seater")}
            {field("pickup_location", "Pickup", "Pickup location")}
            {field("pickup_time", "Pickup time", "Time (e.g. 14:00)")}
            {field("dropoff_location", "Dropoff", "Dropoff location")}
            {field("dropoff_time", "Dropoff time", "Time (e.g. 16:00)")}
          </>
        )}
        <div>
          <Label>Passengers</Label>
          <div className="flex gap-1">
            <Input
              aria-label="Passenger name"
              placeholder="Name"
              value={passenger.name}
              onChange={(e) =>
                setPassenger((p) => ({ ...p, name: e.target.value }))
              }
              onKeyDown={(e) => e.key === "Enter" && addPassenger()}
            />
            <Input
              aria-label="Passenger email"
              placeholder="Email (optional)"
              value={passenger.email}
              onChange={(e) =>
                setPassenger((p) => ({ ...p, email: e.target.value }))
              }
            />
            <Button size="sm" aria-label="Add passenger" onClick={addPassenger}>
              +
            </Button>
          </div>
          <div className="flex flex-wrap gap-1">
            {passengers.map((p, i) => (
              <button
                key={`${p.name}-${i}`}
                type="button"
                className="rounded-full border px-2 text-xs"
                aria-label={`Remove ${p.name}`}
                onClick={() =>
                  setForm((f) => ({
                    ...f,
                    passengers: passengers.filter((_, j) => j !== i),
                  }))
                }
              >
                {p.name} ×
              </button>
            ))}
          </div>
        </div>
        <div>
          <Label htmlFor="bk-notes">Notes</Label>
          <textarea
            id="bk-notes"
            className="w-full rounded border bg-transparent px-2 py-1"
            placeholder="Additional notes"
            value={String(form.notes ?? "")}
            onChange={set("notes")}
          />
        </div>
        <DialogFooter>
          <Button variant="outline" onClick={onClose}>
            Cancel
          </Button>
          <Button onClick={save}>
            {booking.id ? "Update" : "Add Booking"}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

function SyncDialog({
  booking,
  shows,
  onClose,
  onDone,
}: {
  booking: Row;
  shows: Row[];
  onClose: () => void;
  onDone: (n: number) => Promise<void>;
}) {
  const initial = bookingDates(booking);
  const [chosen, setChosen] = useState<string[]>(
    initial.length
      ? initial
      : shows[0]
        ? [String(shows[0].date).slice(0, 10)]
        : [],
  );
  const [busy, setBusy] = useState(false);
  const toggle = (d: string) =>
    setChosen((c) =>
      c.includes(d) ? c.filter((x) => x !== d) : [...c, d].sort(),
    );
  const run = async () => {
    setBusy(true);
    try {
      const n = await syncBookingToQuelvar(booking, chosen, shows);
      await onDone(n);
    } catch (e) {
      window.alert(`Failed to sync to Quelvar: ${messageOf(e)}`);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog open onOpenChange={(o) => !o && onClose()}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>Sync to Quelvar</DialogTitle>
        </DialogHeader>
        <p>
          This will create a{" "}
          {booking.booking_type === "hotel" ? "hotel entry" : "travel entry"} in
          the Quelvar module for the selected date.
        </p>
        <div className="text-sm font-semibold">{bookingTitle(booking)}</div>
        <Label>Sync to date{chosen.length > 1 ? "s" : ""}</Label>
        <div className="flex flex-wrap gap-1">
          {shows.map((s) => {
            const d = String(s.date).slice(0, 10);
            return (
              <Button
                key={s.id}
                size="sm"
                variant={chosen.includes(d) ? "default" : "outline"}
                aria-pressed={chosen.includes(d)}
                onClick={() => toggle(d)}
              >
                {new Date(`${d}T00:00:00`).toLocaleDateString("en-GB", {
                  weekday: "short",
                  day: "numeric",
                  month: "short",
                })}{" "}
                — {String(s.name ?? "")}, {String(s.city ?? "")}
              </Button>
            );
          })}
        </div>
        <DialogFooter>
          <Button variant="outline" onClick={onClose}>
            Cancel
          </Button>
          <Button disabled={busy || chosen.length === 0} onClick={() => run()}>
            Sync to Quelvar
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
