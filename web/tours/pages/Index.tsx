import { Loader2, Plus } from "lucide-react";
import { Link } from "react-router";
import { SUPPORT_EMAIL } from "../../kit";
import { Button, createPageUrl, navigateToPage, useConfirm } from "../../kit";
import { invalidateModuleAccessCache, leaveArtist } from "../../identity";
import { MyCalendar } from "../components/MyCalendar";
import { TimezoneClock, runtimeZone } from "../components/TimezoneClock";
import { ArtistTile } from "../home/ArtistTile";
import { copyDiagnostics } from "../home/diagnostics";
import { browserOnline, diagnosticsDeps, storage } from "../home/homeDeps";
import { markExplicitLogout } from "../home/homeStorage";
import {
  canLeaveArtist,
  leaveArtistWithConfirm,
} from "../home/leaveArtistFlow";
import { NoUserView } from "../home/NoUserView";
import { useHomeSession } from "../home/useHomeSession";
import type { ArtistRecord } from "../home/types";

function showAlert(message: string): void {
  window.alert(message);
}

/** The Home page: who is signed in, the session's first sync, and the user's artists. */
export default function Index() {
  const home = useHomeSession(navigateToPage);
  const confirm = useConfirm();
  const { currentUser, artists, busy, lightMode, view } = home;
  // Signed in without a backend session or local data, nothing can arrive until the user signs in
  // online, whatever the connection: that is said as it is offline.
  const online = browserOnline() && !home.withoutData;

  if (busy) {
    return (
      <div
        data-testid="home-busy"
        className="flex min-h-[60vh] flex-col items-center justify-center gap-3"
      >
        <Loader2 className="h-8 w-8 animate-spin text-purple-500" />
        <p className={lightMode ? "text-slate-600" : "text-slate-300"}>
          Loading your dashboard...
        </p>
      </div>
    );
  }

  if (!currentUser) {
    return (
      <NoUserView
        online={online}
        lightMode={lightMode}
        onRetry={() => window.location.reload()}
        onContinueOffline={home.continueOffline}
        onSignInAgain={() => {
          markExplicitLogout(storage("localStorage"));
          navigateToPage("Landing");
        }}
        onCopyDiagnostics={() =>
          void copyDiagnostics({
            ...diagnosticsDeps(),
            writeClipboard: (text) => navigator.clipboard.writeText(text),
            alert: showAlert,
            supportEmail: SUPPORT_EMAIL,
          })
        }
      />
    );
  }

  const onLeave = (artist: ArtistRecord) =>
    void leaveArtistWithConfirm(artist, {
      confirm,
      leaveArtist,
      invalidateModuleAccessCache,
      setLeaving: home.setLeavingId,
      removeFromGrid: home.removeArtist,
      alert: showAlert,
    });

  const hasArtists = artists.length > 0;
  const subtitle = !hasArtists
    ? "Welcome to The Quelvar Suite"
    : view === "calendar"
      ? "Your tour dates across all artists"
      : "Select an artist to continue";
  const homeZone =
    typeof currentUser.home_timezone === "string" && currentUser.home_timezone
      ? currentUser.home_timezone
      : null;
  const text = lightMode ? "text-slate-900" : "text-white";
  const muted = lightMode ? "text-slate-600" : "text-slate-400";
  const toggle = (active: boolean) =>
    `rounded-md px-4 py-1.5 text-sm font-medium transition ${
      active
        ? "bg-purple-600 text-white"
        : lightMode
          ? "text-slate-600 hover:bg-slate-200"
          : "text-slate-300 hover:bg-slate-800"
    }`;

  return (
    <div data-testid="home-main" className="mx-auto w-full max-w-6xl px-4 py-6">
      <div className="flex justify-start">
        <TimezoneClock
          localIana={runtimeZone() ?? "UTC"}
          homeIana={homeZone}
          lightMode={lightMode}
          align="start"
        />
      </div>
      <div className="mb-8 flex flex-col items-center gap-2 text-center">
        <img src="/logo.png" alt="The Quelvar Suite" className="h-20 w-auto" />
        <p data-testid="home-subtitle" className={muted}>
          {subtitle}
        </p>
        {hasArtists && (
          <div
            role="group"
            className={`mt-2 inline-flex gap-1 rounded-lg p-1 ${lightMode ? "bg-slate-100" : "bg-slate-900"}`}
          >
            <button
              type="button"
              aria-pressed={view === "artists"}
              className={toggle(view === "artists")}
              onClick={() => home.setView("artists")}
            >
              Artists
            </button>
            <button
              type="button"
              aria-pressed={view === "calendar"}
              className={toggle(view === "calendar")}
              onClick={() => home.setView("calendar")}
            >
              My Calendar
            </button>
          </div>
        )}
      </div>

      {hasArtists && view === "calendar" && (
        <MyCalendar artists={artists} lightMode={lightMode} />
      )}

      {hasArtists && view === "artists" && (
        <div
          data-testid="artist-grid"
          className="grid grid-cols-2 gap-4 sm:grid-cols-3 lg:grid-cols-4"
        >
          {artists.map((artist) => (
            <ArtistTile
              key={artist.id}
              artist={artist}
              lightMode={lightMode}
              canLeave={canLeaveArtist(currentUser.email, artist)}
              leaving={home.leavingId === artist.id}
              onLeave={onLeave}
            />
          ))}
        </div>
      )}

      {!hasArtists && online && (
        <div
          data-testid="home-empty"
          className="flex flex-col items-center gap-3 py-12 text-center"
        >
          <h2 className={`text-xl font-semibold ${text}`}>No Artists Yet</h2>
          <p className={muted}>Get started by creating your first artist</p>
          <Button onClick={() => navigateToPage("ArtistManagement")}>
            <Plus /> Create Artist
          </Button>
        </div>
      )}
      {!hasArtists && !online && (
        <div
          data-testid="home-empty"
          className="flex flex-col items-center gap-3 py-12 text-center"
        >
          <h2 className={`text-xl font-semibold ${text}`}>
            No Offline Data Available
          </h2>
          <p className={`max-w-md ${muted}`}>
            You need to log in while online at least once to sync your data for
            offline use. Connect to the internet and log in to download your
            data.
          </p>
        </div>
      )}
      <div className={`mt-10 flex justify-center gap-4 text-xs ${muted}`}>
        <Link to={createPageUrl("Privacy")} className="hover:underline">
          Privacy Policy
        </Link>
        <Link to={createPageUrl("Terms")} className="hover:underline">
          Terms of Service
        </Link>
      </div>
    </div>
  );
}
