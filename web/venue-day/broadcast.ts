// The request a broadcast sends to the send-push server function.
export function broadcastRequest(
  message: string,
  tour: { id: string; name?: unknown },
  date: { id: string; name?: string | null; date?: string | null } | null,
) {
  const text = message.trim();
  return {
    tour_id: tour.id,
    exclude_self: true,
    title: String(tour.name || "Tour update"),
    body: text || (date?.name ? `Update · ${date.name}` : "Tour update"),
    data: {
      kind: "broadcast",
      tour_id: tour.id,
      venue_id: date?.id ? String(date.id) : "",
      venue_date: date?.date ? String(date.date) : "",
    },
  };
}
