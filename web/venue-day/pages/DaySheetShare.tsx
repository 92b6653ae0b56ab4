import { useCallback, useState } from "react";
import { useSearchParams } from "react-router";
import { PublicShareStatus, usePublicShare, WEBSITE_URL } from "../../kit";
import {
  ALL_SECTIONS,
  buildDaySheetHtml,
  deriveCityCountry,
  SHEET_WIDTH_PX,
  type SectionKey,
} from "../travel/daySheet";
import { openShare } from "../share/shareApi";

type Row = Record<string, unknown>;
interface SharedSheet {
  tour?: { name?: string; artist_name?: string };
  logo?: string;
  days?: Row[];
}
const list = (v: unknown) => (Array.isArray(v) ? (v as Row[]) : []);

/** Each shared day as its own sheet page, with only the sections the link carries. */
function sheetsOf(sheet: SharedSheet, options: Row) {
  const include = Object.fromEntries(
    Object.keys(ALL_SECTIONS).map((k) => [k, options[k] === true]),
  ) as Record<SectionKey, boolean>;
  return list(sheet.days).map((day) => {
    const date = (day.date ?? {}) as Row;
    const venueDetails = list(day.venue_details);
    const stays = list(day.stays);
    const place = deriveCityCountry(date, venueDetails, stays);
    return {
      id: String(date.id ?? date.date),
      html: buildDaySheetHtml({
        tour: sheet.tour ?? {},
        date: {
          ...date,
          city: place.city || date.city,
          country: place.country || date.country,
        },
        logo: sheet.logo ?? null,
        schedule: list(day.schedule),
        notes: list(day.notes),
        contacts: list(day.contacts),
        stays,
        travel: list(day.travel),
        guests: list(day.guests),
        venueDetails,
        include,
        productUrl: WEBSITE_URL,
      }),
    };
  });
}

/** One sheet in a frame where no script runs, as tall as its content. */
function SheetFrame({ html, title }: { html: string; title: string }) {
  const [height, setHeight] = useState(600);
  return (
    <iframe
      title={title}
      sandbox="allow-same-origin"
      srcDoc={html}
      className="mx-auto block max-w-full border bg-white shadow"
      style={{ width: SHEET_WIDTH_PX, height }}
      onLoad={(e) => {
        const body = e.currentTarget.contentDocument?.body;
        if (body) setHeight(body.scrollHeight + 8);
      }}
    />
  );
}

/**
 * A day-sheet link's page, open to anyone holding the link: the shared days read-only, with the
 * sections the link allows. The server checks the token, its expiry and revocation and the
 * password, and sends only what the link shows.
 */
export default function DaySheetShare() {
  const [params] = useSearchParams();
  const token = params.get("token") ?? "";
  const read = useCallback(
    async (password: string) => {
      const answer = await openShare(token, password);
      return {
        sheets: sheetsOf(
          (answer.sheet ?? {}) as SharedSheet,
          (answer.options ?? {}) as Row,
        ),
        locked: answer.is_locked === true,
      };
    },
    [token],
  );
  const { state, open } = usePublicShare(token, read);

  // Recipients open the link outside the application's frame and its theme, so the page sets
  // its own light document colours.
  return (
    <div className="min-h-screen bg-slate-100 text-slate-900">
      <main className="mx-auto flex max-w-4xl flex-col gap-4 p-4">
        <PublicShareStatus
          state={state}
          loadingText="Loading day sheet…"
          passwordTitle="This day sheet is password protected"
          submitText="Open day sheet"
          onPassword={open}
        />
        {state.kind === "shown" && (
          <>
            <p className="text-xs text-slate-600">
              {state.value.locked
                ? "Read-only copy of the day sheet as it was when this link was made."
                : "Read-only view of the live day sheet."}
            </p>
            {state.value.sheets.length === 0 && <p>No days to show.</p>}
            {state.value.sheets.map((s, i) => (
              <SheetFrame
                key={s.id}
                html={s.html}
                title={`Day sheet ${i + 1}`}
              />
            ))}
          </>
        )}
      </main>
    </div>
  );
}
