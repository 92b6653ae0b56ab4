import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useEffect, useState } from "react";
import { Link } from "react-router";
import {
  Button,
  Input,
  Tabs,
  TabsContent,
  TabsList,
  TabsTrigger,
  toast,
  useConfirm,
} from "../../kit";
import { createLogger, messageOf } from "../../data/logger";
import { auth, isSuperAdminAsync } from "../../identity";
import { Waiting } from "../components/PublicFrame";
import { VenueAdminRow, type SpecDoc } from "../components/VenueAdminRow";
import { VenueSubmissionCard } from "../components/VenueSubmissionCard";
import {
  ADMIN_VENUES_KEY,
  adminDeleteVenue,
  adminUpdateVenue,
  approveSubmission,
  attachSpecDocument,
  listSubmissions,
  listVenues,
  rejectSubmission,
  removeSpecDocument,
  submissionsKey,
  type Submission,
} from "../venueData";
import { safeFileName, text, type VenueRow } from "../venueFields";

const logger = createLogger("admin-upload");
const STATUSES = ["pending", "approved", "rejected"] as const;

const fail = (prefix: string, e: unknown) =>
  toast({ title: `${prefix}: ${messageOf(e)}`, variant: "destructive" });

/** Whether the caller is a super administrator, asked once; a failure counts as no. */
function useSuperAdmin(): boolean | null {
  const [allowed, setAllowed] = useState<boolean | null>(null);
  useEffect(() => {
    auth
      .me()
      .then((u) => isSuperAdminAsync(String(u?.email ?? "")))
      .then(setAllowed, () => setAllowed(false));
  }, []);
  return allowed;
}

function matchesAdminSearch(v: VenueRow, q: string): boolean {
  const s = q.trim().toLowerCase();
  return (
    !s ||
    [v.name, v.city, v.country, v.region, v.postcode].some((x) =>
      text(x).toLowerCase().includes(s),
    )
  );
}

/** The super administrators' console for the shared venue database. */
export default function AdminVenues() {
  const allowed = useSuperAdmin();
  const queryClient = useQueryClient();
  const confirm = useConfirm();
  const [tab, setTab] = useState("venues");
  const [search, setSearch] = useState("");
  const [expanded, setExpanded] = useState<string | null>(null);
  const [patch, setPatch] = useState<Record<string, string>>({});
  const [saving, setSaving] = useState(false);
  const [status, setStatus] = useState<string>("pending");
  const [busyCard, setBusyCard] = useState<string | null>(null);

  const venues = useQuery({
    queryKey: ADMIN_VENUES_KEY,
    queryFn: () => listVenues("*"),
    staleTime: 60_000,
    enabled: allowed === true,
  });
  const submissions = useQuery({
    queryKey: submissionsKey(status),
    queryFn: () => listSubmissions(status),
    staleTime: 30_000,
    enabled: allowed === true && tab === "submissions",
  });

  if (allowed === null) return <Waiting />;
  if (!allowed)
    return (
      <div className="flex min-h-[50vh] flex-col items-center justify-center gap-2">
        <h1 className="text-2xl font-bold">Not authorised</h1>
        <p>This page is only available to Quelvar Suite admins.</p>
        <Link to="/">Back to app</Link>
      </div>
    );

  /** Every cached venue read: this list, the directory pages and the venue-day pages' look-ups. */
  const refreshVenues = () =>
    queryClient.invalidateQueries({
      predicate: (q) =>
        typeof q.queryKey[0] === "string" &&
        q.queryKey[0].toLowerCase().includes("venue"),
    });

  const all = venues.data ?? [];
  const shown = all.filter((v) => matchesAdminSearch(v, search));

  function toggle(id: string) {
    setPatch({});
    setExpanded((e) => (e === id ? null : id));
  }

  async function save(v: VenueRow) {
    if (Object.keys(patch).length === 0) {
      toast({ title: "No changes to save" });
      return;
    }
    setSaving(true);
    try {
      const saved = await adminUpdateVenue(text(v.id), patch);
      await refreshVenues();
      toast({ title: `Saved: ${text(saved?.name) || "venue"}` });
      setPatch({});
    } catch (e) {
      fail("Save failed", e);
    } finally {
      setSaving(false);
    }
  }

  async function remove(v: VenueRow) {
    const ok = await confirm({
      title: "Delete venue from canonical DB?",
      message: `Permanently delete "${text(v.name)}" (${text(v.city)}) from the shared Quelvar Suite venue database? This affects ALL users. Existing tour dates keep their local data.`,
      confirmText: "Delete",
      cancelText: "Cancel",
      destructive: true,
    });
    if (!ok) return;
    try {
      await adminDeleteVenue(text(v.id));
      await refreshVenues();
      toast({ title: "Venue deleted" });
      setExpanded(null);
      setPatch({});
    } catch (e) {
      fail("Delete failed", e);
    }
  }

  async function upload(v: VenueRow, file: File) {
    const stored = safeFileName(file.name, "venue-spec");
    try {
      await attachSpecDocument(
        text(v.id),
        file,
        stored,
        file.name || "Venue spec",
      );
      await refreshVenues();
      toast({ title: `Attached ${stored}` });
    } catch (e) {
      logger.error("[admin-upload] Failed:", e);
      toast({ title: messageOf(e), variant: "destructive" });
    }
  }

  async function removeDoc(v: VenueRow, d: SpecDoc) {
    const ok = await confirm({
      title: "Remove spec PDF?",
      message: `Remove "${d.filename || "this PDF"}" from ${text(v.name)}'s shared tech specs?`,
      confirmText: "Remove",
      cancelText: "Cancel",
      destructive: true,
    });
    if (!ok) return;
    try {
      await removeSpecDocument(text(v.id), String(d.url ?? ""));
      await refreshVenues();
      toast({ title: "Spec PDF removed" });
    } catch (e) {
      fail("Remove failed", e);
    }
  }

  async function moderate(s: Submission, approve: boolean) {
    const edit = s.kind === "edit_proposal";
    const ok = await confirm(
      approve
        ? {
            title: edit ? "Apply this edit?" : "Approve new venue?",
            message: edit
              ? `Apply the proposed changes from ${s.submitter_email} to this venue?`
              : `Publish this new venue submitted by ${s.submitter_email}?`,
            confirmText: edit ? "Apply" : "Publish",
            cancelText: "Cancel",
            destructive: false,
          }
        : {
            title: "Reject submission?",
            message: `Reject the submission from ${s.submitter_email}? They won't be notified automatically.`,
            confirmText: "Reject",
            cancelText: "Cancel",
            destructive: true,
          },
    );
    if (!ok) return;
    setBusyCard(s.id);
    try {
      if (approve) await approveSubmission(s.id);
      else await rejectSubmission(s.id);
      await queryClient.invalidateQueries({ queryKey: ["venue-submissions"] });
      if (approve) await refreshVenues();
      toast({ title: approve ? "Submission approved" : "Submission rejected" });
    } catch (e) {
      fail(approve ? "Approve failed" : "Reject failed", e);
    } finally {
      setBusyCard(null);
    }
  }

  return (
    <div className="mx-auto max-w-5xl space-y-4 p-6">
      <div>
        <h1 className="text-2xl font-bold">Venue Database Admin</h1>
        <p className="text-muted-foreground">{all.length} venues</p>
      </div>
      <Tabs value={tab} onValueChange={setTab}>
        <TabsList>
          <TabsTrigger value="venues">Venues</TabsTrigger>
          <TabsTrigger value="submissions">Submissions</TabsTrigger>
        </TabsList>
        <TabsContent value="venues" className="space-y-2">
          <Input
            placeholder="Search name / city / country / region / postcode"
            value={search}
            onChange={(e) => setSearch(e.target.value)}
          />
          {venues.isLoading ? (
            <Waiting />
          ) : all.length === 0 ? (
            <p className="text-muted-foreground">
              No venues in the canonical DB.
            </p>
          ) : shown.length === 0 ? (
            <p className="text-muted-foreground">No venues match "{search}".</p>
          ) : (
            shown.map((v) => (
              <VenueAdminRow
                key={text(v.id)}
                v={v}
                expanded={expanded === text(v.id)}
                patch={expanded === text(v.id) ? patch : {}}
                saving={saving}
                onToggle={() => toggle(text(v.id))}
                onChange={(k, value) => setPatch((p) => ({ ...p, [k]: value }))}
                onSave={() => save(v)}
                onCancel={() => {
                  setExpanded(null);
                  setPatch({});
                }}
                onDelete={() => remove(v)}
                onUpload={(file) => upload(v, file)}
                onRemoveDoc={(d) => void removeDoc(v, d)}
              />
            ))
          )}
        </TabsContent>
        <TabsContent value="submissions" className="space-y-2">
          <div className="flex gap-2">
            {STATUSES.map((s) => (
              <Button
                key={s}
                size="sm"
                variant={status === s ? "default" : "outline"}
                onClick={() => setStatus(s)}
              >
                {s}
              </Button>
            ))}
          </div>
          {submissions.isLoading ? (
            <Waiting />
          ) : (submissions.data ?? []).length === 0 ? (
            <p className="text-muted-foreground">No {status} submissions.</p>
          ) : (
            (submissions.data ?? []).map((s) => (
              <VenueSubmissionCard
                key={s.id}
                s={s}
                busy={busyCard === s.id}
                onApprove={() => moderate(s, true)}
                onReject={() => moderate(s, false)}
              />
            ))
          )}
        </TabsContent>
      </Tabs>
    </div>
  );
}
