import { useState } from "react";
import { Link } from "react-router";
import { useQuery } from "@tanstack/react-query";
import { format } from "date-fns";
import { Loader2 } from "lucide-react";
import {
  Button,
  Card,
  CardContent,
  CardHeader,
  CardTitle,
  getUrlParams,
  RichTextDisplay,
  savePdf,
  StoredFileLink,
  savedOrThrow,
} from "../../kit";
import { auth } from "../../identity";
import { createLogger } from "../../data/logger";
import {
  resolveTourPermission,
  visibleByEmail,
  visibleByUser,
  type VenueUser,
} from "../access";
import { repo } from "../data";
import { sortSchedule } from "../schedule";
import { localToday } from "../tourDates";
import { richToPlain, todayPdf } from "../todayPdf";
import { legLine } from "../travel/legs";
import type { Row } from "../vocabulary";

const log = createLogger("TodayView");

async function readToday(tourId: string, today: string) {
  const [tour] = await repo("Tour").filter({ id: tourId });
  const show = (await repo("Venue").filter({ tour_id: tourId })).find(
    (d) => d.date === today,
  );
  if (!tour || !show) return null;
  const user = (await auth.me()) as VenueUser;
  const permission =
    user.role === "admin" ? "admin" : await resolveTourPermission(tour, user);
  const keys = { tour_id: tourId, venue_id: show.id };
  const read = (e: string) =>
    repo(e)
      .filter(keys)
      .catch(() => [] as Row[]);
  const [schedule, details, stays, contacts, travel, guests] =
    await Promise.all(
      [
        "QuelvarScheduleItem",
        "QuelvarVenueDetail",
        "QuelvarAccommodation",
        "QuelvarContact",
        "QuelvarTravelInfo",
        "GuestListEntry",
      ].map(read),
    );
  const seen = (r: Row) => visibleByUser(r, user.id, permission);
  return {
    show,
    schedule: sortSchedule(schedule.filter(seen)),
    details: details.filter(
      (d) => d.visibility_mode !== "canonical_hidden" && seen(d),
    ),
    stays: stays.filter(seen),
    contacts: contacts.filter(seen),
    travel: travel.filter(seen),
    guests: guests.filter((g) => visibleByEmail(g, user.email)),
  };
}

export default function QuelvarToday() {
  const params = getUrlParams();
  const tourId = params.get("id") ?? "";
  const back =
    params.get("returnTo") === "MerchShow" && params.get("tourDateId")
      ? `/merch-show?tourDateId=${params.get("tourDateId")}`
      : `/quelvar-tour?id=${tourId}`;
  const today = localToday();
  const todayText = format(new Date(), "EEEE, MMMM d, yyyy");
  const [exporting, setExporting] = useState(false);
  const q = useQuery({
    queryKey: ["quelvarToday", tourId, today],
    queryFn: () => readToday(tourId, today).catch(() => null),
    networkMode: "offlineFirst",
  });
  if (q.isLoading)
    return (
      <Loader2 aria-label="Loading" className="m-8 h-8 w-8 animate-spin" />
    );
  const d = q.data;
  if (!d)
    return (
      <div className="space-y-3 p-8 text-center">
        <h1 className="text-2xl font-bold">No Show Today</h1>
        <p>There's no show scheduled for today ({todayText})</p>
        <Link to={back} className="underline">
          View Full Tour Schedule
        </Link>
      </div>
    );
  const approved = d.guests.filter(
    (g) => g.status === "confirmed" || g.status === "collected",
  ).length;
  const pending = d.guests.filter((g) => g.status === "pending").length;
  const exportPdf = async () => {
    setExporting(true);
    try {
      const doc = todayPdf({
        todayText,
        date: d.show,
        details: d.details,
        schedule: d.schedule,
        stays: d.stays,
        contacts: d.contacts,
        approvedGuests: approved,
      });
      await savedOrThrow(
        savePdf(
          doc,
          `Today - ${String(d.show.name || "Sheet")} - ${today}.pdf`,
        ),
      );
    } catch (e) {
      log.error("PDF export failed:", e);
      window.alert("Failed to export PDF. Please try again.");
    } finally {
      setExporting(false);
    }
  };
  return (
    <div className="space-y-3 p-4">
      <Link to={back} className="underline">
        Back
      </Link>
      <div className="flex items-center justify-between">
        <div>
          <h1 className="text-2xl font-bold">TODAY</h1>
          <p>{todayText}</p>
        </div>
        <Button disabled={exporting} onClick={() => exportPdf()}>
          {exporting ? "Exporting..." : "Export PDF"}
        </Button>
      </div>
      <Card>
        <CardHeader>
          <CardTitle>{String(d.show.name ?? "")}</CardTitle>
        </CardHeader>
        <CardContent>
          <p>{String(d.show.city ?? "")}</p>
          {d.details.map((v) => (
            <div key={v.id}>
              {!!v.address && <p>📍 {String(v.address)}</p>}
              {!!v.phone && (
                <a href={`tel:${String(v.phone)}`}>📞 {String(v.phone)}</a>
              )}
            </div>
          ))}
        </CardContent>
      </Card>
      <Card>
        <CardHeader>
          <CardTitle>Schedule</CardTitle>
        </CardHeader>
        <CardContent>
          {d.schedule.length === 0 && <p>No schedule items</p>}
          {d.schedule.map((i) => (
            <div key={i.id} data-testid="today-item">
              <span className="font-mono">
                {String(i.start_time ?? "").slice(0, 5)}
                {i.end_time ? ` - ${String(i.end_time).slice(0, 5)}` : ""}
              </span>{" "}
              {String(i.title ?? "")}
              {!!i.description && (
                <RichTextDisplay content={String(i.description)} />
              )}
            </div>
          ))}
        </CardContent>
      </Card>
      {d.stays.length > 0 && (
        <Card>
          <CardHeader>
            <CardTitle>Accommodation</CardTitle>
          </CardHeader>
          <CardContent>
            {d.stays.map((s) => (
              <div key={s.id}>
                <p className="font-semibold">{String(s.property_name ?? "")}</p>
                {!!s.address && <p>📍 {String(s.address)}</p>}
                {!!s.phone && (
                  <a href={`tel:${String(s.phone)}`}>📞 {String(s.phone)}</a>
                )}
              </div>
            ))}
          </CardContent>
        </Card>
      )}
      {d.travel.length > 0 && (
        <Card>
          <CardHeader>
            <CardTitle>Travel Info</CardTitle>
          </CardHeader>
          <CardContent>
            {d.travel.map((t) => (
              <div key={t.id}>
                {richToPlain(t.details) ? (
                  <RichTextDisplay content={String(t.details ?? "")} />
                ) : (
                  // A leg saved without details still says where it goes and when.
                  <p data-testid="today-leg">{legLine(t)}</p>
                )}
                {!!t.file_name && (
                  <StoredFileLink
                    url={String(t.file_url ?? "")}
                    fileName={String(t.file_name)}
                  >
                    📎 {String(t.file_name)}
                  </StoredFileLink>
                )}
              </div>
            ))}
          </CardContent>
        </Card>
      )}
      {d.contacts.length > 0 && (
        <Card>
          <CardHeader>
            <CardTitle>Key Contacts</CardTitle>
          </CardHeader>
          <CardContent>
            {d.contacts.map((c) => (
              <p key={c.id}>
                {String(c.name ?? "")} {c.role ? `· ${String(c.role)}` : ""}{" "}
                {!!c.phone && (
                  <a href={`tel:${String(c.phone)}`}>📞 {String(c.phone)}</a>
                )}
              </p>
            ))}
          </CardContent>
        </Card>
      )}
      <Card>
        <CardHeader>
          <CardTitle>Guest List</CardTitle>
        </CardHeader>
        <CardContent>
          <p>✅ {approved} approved</p>
          {pending > 0 && <p>⏳ {pending} pending approval</p>}
        </CardContent>
      </Card>
    </div>
  );
}
