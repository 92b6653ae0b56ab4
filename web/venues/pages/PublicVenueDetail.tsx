import { useQuery } from "@tanstack/react-query";
import { ArrowLeft } from "lucide-react";
import type { ReactNode } from "react";
import { Link, useParams } from "react-router";
import { PublicFrame, Waiting } from "../components/PublicFrame";
import { getVenue, publicVenueKey } from "../venueData";
import {
  placeLine,
  safeHref,
  text,
  websiteHref,
  withoutScheme,
  type VenueRow,
} from "../venueFields";

function Block({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div>
      <p className="text-xs uppercase text-muted-foreground">{label}</p>
      <div className="whitespace-pre-wrap">{children}</div>
    </div>
  );
}

/** A labelled value, shown only when set. */
function Field({ v, k, label }: { v: VenueRow; k: string; label: string }) {
  return text(v[k]).trim() ? <Block label={label}>{text(v[k])}</Block> : null;
}

function Phone({ v, k, label }: { v: VenueRow; k: string; label: string }) {
  const n = text(v[k]).trim();
  return n ? (
    <Block label={label}>
      <a href={`tel:${n.replace(/[^\d+]/g, "")}`}>{n}</a>
    </Block>
  ) : null;
}

/** A link for an http(s) address; any other value stays plain text. */
function SafeLink({
  value,
  children,
}: {
  value: unknown;
  children: ReactNode;
}) {
  const href = safeHref(value);
  return href ? (
    <a
      href={href}
      target="_blank"
      rel="noopener noreferrer"
      className="underline"
    >
      {children}
    </a>
  ) : (
    <span>{text(value)}</span>
  );
}

const LOGISTICS: [string, string][] = [
  ["loading_dock_info", "Loading / quelvar"],
  ["parking_info", "Parking"],
  ["wifi_info", "Wi-Fi"],
  ["freight_elevator", "Freight elevator"],
  ["curfew", "Curfew"],
  ["quiet_hours", "Quiet hours"],
];
const TECHNICAL: [string, string][] = [
  ["power_info", "Power"],
  ["pa_system", "PA system"],
  ["console", "Console"],
  ["monitor_system", "Monitor system"],
  ["backline_available", "Backline available"],
  ["patch_info", "Patch info"],
];
const anySet = (v: VenueRow, keys: string[]) =>
  keys.some((k) => text(v[k]).trim());

type SpecDoc = { url?: string; filename?: string };

/** One directory venue for the public. */
export default function PublicVenueDetail() {
  const { id = "" } = useParams();
  const {
    data: v,
    isLoading,
    isError,
  } = useQuery({
    queryKey: publicVenueKey(id),
    queryFn: () => getVenue(id),
    staleTime: 60_000,
  });
  const back = (
    <Link to="/venues" className="inline-flex items-center gap-1 text-sm">
      <ArrowLeft className="h-4 w-4" /> Back to directory
    </Link>
  );
  if (isLoading)
    return (
      <PublicFrame>
        {back}
        <Waiting />
      </PublicFrame>
    );
  if (isError || !v)
    return (
      <PublicFrame>
        <p className="py-6">Venue not found.</p>
        <Link to="/venues">Back to directory</Link>
      </PublicFrame>
    );
  const docs = (
    Array.isArray(v.spec_pdf_urls) ? (v.spec_pdf_urls as SpecDoc[]) : []
  ).filter((d) => d?.url);
  const capacity = text(v.capacity).trim()
    ? `${Number(v.capacity).toLocaleString()}${text(v.cap_band).trim() ? ` (${text(v.cap_band)})` : ""}`
    : text(v.cap_band).trim();
  const website = websiteHref(v.website);
  return (
    <PublicFrame>
      {back}
      <div className="mt-3 flex flex-wrap items-start justify-between gap-2">
        <div>
          <h1 className="text-3xl font-bold">{text(v.name)}</h1>
          <p className="text-muted-foreground">{placeLine(v)}</p>
        </div>
        <Link
          to={`/venues/${encodeURIComponent(id)}/suggest-edit`}
          className="rounded border px-3 py-1 text-sm"
        >
          Suggest an edit
        </Link>
      </div>
      <div className="mt-4 grid gap-3 sm:grid-cols-2">
        <Field v={v} k="address" label="Address" />
        <Field v={v} k="postcode" label="Postcode" />
        <Field v={v} k="venue_type" label="Venue type" />
        {capacity && <Block label="Capacity">{capacity}</Block>}
        <Field v={v} k="capacity_notes" label="Capacity notes" />
        <Phone v={v} k="phone" label="Phone" />
        {text(v.website).trim() && (
          <Block label="Website">
            {website ? (
              <a
                href={website}
                target="_blank"
                rel="noopener noreferrer"
                className="underline"
              >
                {withoutScheme(v.website)}
              </a>
            ) : (
              text(v.website)
            )}
          </Block>
        )}
        <Field v={v} k="age_restriction" label="Age restriction" />
        <Field v={v} k="stage_dimensions" label="Stage dimensions" />
      </div>
      {anySet(
        v,
        LOGISTICS.map(([k]) => k),
      ) && (
        <section className="mt-6">
          <h2 className="text-xl font-semibold"> Logistics</h2>
          <div className="mt-2 grid gap-3 sm:grid-cols-2">
            {LOGISTICS.map(([k, label]) => (
              <Field key={k} v={v} k={k} label={label} />
            ))}
          </div>
        </section>
      )}
      {(anySet(v, [...TECHNICAL.map(([k]) => k), "tech_specs_url"]) ||
        docs.length > 0) && (
        <section className="mt-6">
          <h2 className="text-xl font-semibold">Technical</h2>
          <div className="mt-2 grid gap-3 sm:grid-cols-2">
            {TECHNICAL.map(([k, label]) => (
              <Field key={k} v={v} k={k} label={label} />
            ))}
            {text(v.tech_specs_url).trim() && (
              <Block label="Tech spec">
                <SafeLink value={v.tech_specs_url}>
                  {" "}
                  Open venue tech spec (PDF){" "}
                </SafeLink>
              </Block>
            )}
            {docs.length > 0 && (
              <Block label="Shared spec docs">
                {docs.map((d) => (
                  <div key={d.url}>
                    <SafeLink value={d.url}>
                      {d.filename || "Venue spec"}
                    </SafeLink>
                  </div>
                ))}
              </Block>
            )}
          </div>
        </section>
      )}
      <section className="mt-6">
        <h2 className="text-xl font-semibold">Ops &amp; accessibility</h2>
        <div className="mt-2 grid gap-3 sm:grid-cols-2">
          <Phone v={v} k="production_office_phone" label="Production office" />
          <Phone v={v} k="box_office_phone" label="Box office" />
          <Field v={v} k="accessibility_notes" label="Accessibility notes" />
          {text(v.accessibility_url).trim() && (
            <Block label="Accessibility info">
              <SafeLink value={v.accessibility_url}>
                {withoutScheme(v.accessibility_url)}
              </SafeLink>
            </Block>
          )}
        </div>
      </section>
    </PublicFrame>
  );
}
