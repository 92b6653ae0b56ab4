import { createLogger } from "../../data/logger";
import { useCallback, useEffect, useState } from "react";
import {
  Tabs,
  TabsContent,
  TabsList,
  TabsTrigger,
  toast,
  useConfirm,
} from "../../kit";
import {
  AccessRequestsPanel,
  auth,
  DuplicateArtistModal,
  type CurrentUser,
} from "../../identity";
import { api } from "../../sync";
import {
  createArtist,
  failureText,
  loadOwnedArtists,
  refreshRenamedCopies,
  renameArtistOnBackend,
  repo,
} from "../artists/artistData";
import {
  NAME_TAKEN_TOAST,
  renameFailureToast,
  type Row,
} from "../artists/artistRoster";
import { ArtistDetailsDialog } from "../artists/components/ArtistDetailsDialog";
import { ArtistDialog } from "../artists/components/ArtistDialog";
import { ArtistRoster } from "../artists/components/ArtistRoster";

const logger = createLogger("ArtistManagement");

/** Where a user creates the artists he owns and keeps their teams, crew and business details. */
export default function ArtistManagement() {
  const confirm = useConfirm();
  const [user, setUser] = useState<CurrentUser | null>(null);
  const [artists, setArtists] = useState<Row[]>([]);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [crew, setCrew] = useState<Row[]>([]);
  const [tours, setTours] = useState<Row[]>([]);
  const [dialog, setDialog] = useState<{ renaming: Row | null } | null>(null);
  const [openId, setOpenId] = useState<string | null>(null);
  const [duplicate, setDuplicate] = useState<{
    existing: Row;
    name: string;
  } | null>(null);

  const reload = useCallback(
    async (me: CurrentUser | null = user) => {
      if (!me) return;
      const [a, c, t] = await Promise.all([
        loadOwnedArtists(me.email),
        repo("CrewMember")
          .list()
          .catch(() => [] as Row[]),
        repo("Tour")
          .list()
          .catch(() => [] as Row[]),
      ]);
      setArtists(a.artists);
      setLoadError(a.error);
      setCrew(c);
      setTours(t);
    },
    [user],
  );

  useEffect(() => {
    void (async () => {
      try {
        const me = await auth.me();
        setUser(me);
        await reload(me);
      } catch (e) {
        logger.error(
          "[ArtistManagement] Failed to load the user:",
          failureText(e),
        );
      }
    })();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  /** Whether the artist was made, or an existing one of the name offered to join instead. */
  async function create(name: string): Promise<boolean> {
    if (!user) return false;
    try {
      const outcome = await createArtist(user, name);
      if (outcome.kind === "taken") {
        if (!outcome.existing) {
          toast({ ...NAME_TAKEN_TOAST, variant: "destructive" });
          return false;
        }
        setDuplicate({ existing: outcome.existing, name });
        return true;
      }
      toast({ title: "Success!", description: "Artist created successfully." });
      await reload();
      return true;
    } catch (e) {
      toast({
        title: "Error",
        description:
          failureText(e) || "Failed to create artist. Please try again.",
        variant: "destructive",
      });
      return false;
    }
  }

  async function rename(artist: Row, name: string): Promise<boolean> {
    const failure = await renameArtistOnBackend(String(artist.id), name.trim());
    if (failure !== null) {
      toast({ ...renameFailureToast(failure), variant: "destructive" });
      return false;
    }
    await refreshRenamedCopies();
    // Crew rows carry the name; the filter fetches the renamed rows into the local copy.
    await repo("CrewMember")
      .filter({ artist_name: name.trim() })
      .catch(() => []);
    await reload();
    return true;
  }

  async function remove(artist: Row) {
    const ok = await confirm({
      title: "Delete Artist",
      message: `Delete ${String(artist.name ?? "")}?`,
      confirmText: "Delete",
      cancelText: "Cancel",
      destructive: true,
    });
    if (!ok) return;
    try {
      await repo("Artist").delete(String(artist.id));
      await reload();
    } catch (e) {
      toast({
        title: "Error",
        description: failureText(e),
        variant: "destructive",
      });
    }
  }

  async function uploadLogo(artist: Row, file: File) {
    try {
      const res = (await api.integrations.Core.UploadFile({ file })) as {
        file_url?: string;
        url?: string;
      };
      const url = res.file_url ?? res.url;
      if (!url) return;
      await repo("Artist").update(String(artist.id), { logo_url: url });
      await reload();
    } catch (e) {
      logger.error("[ArtistManagement] Logo upload failed:", failureText(e));
    }
  }

  const opened = openId ? (artists.find((a) => a.id === openId) ?? null) : null;
  return (
    <div className="mx-auto max-w-6xl space-y-6 p-4">
      <div>
        <h1 className="text-2xl font-bold">Artist & Crew Management</h1>
        <p className="text-muted-foreground">
          Manage artists and their default crew members
        </p>
      </div>
      <Tabs defaultValue="artists">
        <TabsList>
          <TabsTrigger value="artists">Artists & Crew</TabsTrigger>
          <TabsTrigger value="requests">Access Requests</TabsTrigger>
        </TabsList>
        <TabsContent value="artists">
          <ArtistRoster
            artists={artists}
            loadError={loadError}
            onRetry={() => void reload()}
            crew={crew}
            tours={tours}
            onOpen={(a) => setOpenId(String(a.id))}
            onNew={() => setDialog({ renaming: null })}
            onRename={(a) => setDialog({ renaming: a })}
            onDelete={(a) => void remove(a)}
            onLogo={(a, f) => void uploadLogo(a, f)}
          />
        </TabsContent>
        <TabsContent value="requests">
          <AccessRequestsPanel currentUser={user} />
        </TabsContent>
      </Tabs>
      <ArtistDialog
        open={!!dialog}
        renaming={!!dialog?.renaming}
        initialName={dialog?.renaming ? String(dialog.renaming.name ?? "") : ""}
        onClose={() => setDialog(null)}
        onSubmit={(name) => {
          const target = dialog?.renaming;
          return target ? rename(target, name) : create(name);
        }}
      />
      <ArtistDetailsDialog
        artist={opened}
        crew={crew}
        email={String(user?.email ?? "")}
        onClose={() => setOpenId(null)}
        reloadRoster={() => reload()}
      />
      <DuplicateArtistModal
        open={!!duplicate}
        onOpenChange={(o) => !o && setDuplicate(null)}
        existingArtist={
          duplicate
            ? {
                id: String(duplicate.existing.id),
                name: (duplicate.existing.name as string) ?? null,
              }
            : null
        }
        originalName={duplicate?.name ?? ""}
        onCreateNew={(next) => void create(next)}
      />
    </div>
  );
}
