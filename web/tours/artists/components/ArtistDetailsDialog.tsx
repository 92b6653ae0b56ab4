import { createLogger } from "../../../data/logger";
import { useCallback, useEffect, useState } from "react";
import {
  Dialog,
  DialogContent,
  DialogHeader,
  DialogTitle,
  Tabs,
  TabsContent,
  TabsList,
  TabsTrigger,
} from "../../../kit";
import { getArtistMembers, getModuleAccessForMember } from "../../../identity";
import { StorageImage } from "../../../sync";
import { artistGradient, artistInitial } from "../../artistTile";
import { failureText, repo } from "../artistData";
import type { Row } from "../artistRoster";
import { BankTab } from "./BankTab";
import { ContactsTab } from "./ContactsTab";
import { CrewTab } from "./CrewTab";
import { FleetEditor } from "./FleetEditor";
import { TaskTemplateEditor } from "./TaskTemplateEditor";
import { UsersTab } from "./UsersTab";

const logger = createLogger("ArtistManagement");

interface Props {
  artist: Row | null;
  crew: Row[];
  email: string;
  onClose(): void;
  reloadRoster(): Promise<void>;
}

/** One artist's users, crew, contacts, bank details, task templates and fleet. */
export function ArtistDetailsDialog({
  artist,
  crew,
  email,
  onClose,
  reloadRoster,
}: Props) {
  const artistId = artist ? String(artist.id) : "";
  const name = artist ? String(artist.name ?? "") : "";
  const [contacts, setContacts] = useState<Row[]>([]);
  const [members, setMembers] = useState<Row[]>([]);
  const [modules, setModules] = useState<Record<string, string[]>>({});
  const [loadingMembers, setLoadingMembers] = useState(false);
  // Bank details unlock for the artist that was open when the password was checked only.
  const [unlockedFor, setUnlockedFor] = useState<string | null>(null);

  const loadContacts = useCallback(async () => {
    if (!artistId) return;
    const rows = await repo("ArtistContact")
      .filter({ artist_id: artistId })
      .catch(() => [] as Row[]);
    setContacts(
      [...rows].sort(
        (a, b) => Number(a.sort_order ?? 0) - Number(b.sort_order ?? 0),
      ),
    );
  }, [artistId]);

  const loadMembers = useCallback(async () => {
    if (!artistId) return;
    setLoadingMembers(true);
    try {
      const list = await getArtistMembers(artistId);
      const pairs = await Promise.all(
        list.map(
          async (m) =>
            [
              String(m.id),
              await getModuleAccessForMember(String(m.id)),
            ] as const,
        ),
      );
      setMembers(list);
      setModules(Object.fromEntries(pairs));
    } catch (e) {
      logger.error(
        "[ArtistManagement] Failed to load members:",
        failureText(e),
      );
    } finally {
      setLoadingMembers(false);
    }
  }, [artistId]);

  useEffect(() => {
    setUnlockedFor(null);
    setContacts([]);
    setMembers([]);
    setModules({});
    void loadContacts();
    void loadMembers();
  }, [artistId, loadContacts, loadMembers]);

  return (
    <Dialog open={!!artist} onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-h-[90vh] max-w-3xl overflow-y-auto">
        <DialogHeader>
          <DialogTitle className="flex items-center gap-3">
            <span
              className="flex h-10 w-10 items-center justify-center overflow-hidden rounded-md"
              style={
                artist?.logo_url
                  ? undefined
                  : { background: artistGradient(name) }
              }
            >
              {artist?.logo_url ? (
                <StorageImage
                  src={String(artist.logo_url)}
                  alt={name}
                  className="h-full w-full object-cover"
                />
              ) : (
                <span className="font-bold text-white">
                  {artistInitial(name)}
                </span>
              )}
            </span>
            {name}
          </DialogTitle>
        </DialogHeader>
        {artist && (
          <Tabs defaultValue="users">
            <TabsList className="flex flex-wrap">
              <TabsTrigger value="users">Users</TabsTrigger>
              <TabsTrigger value="crew">Crew</TabsTrigger>
              <TabsTrigger value="contacts">Contacts</TabsTrigger>
              <TabsTrigger value="bank">Bank & Invoicing details</TabsTrigger>
              <TabsTrigger value="templates">Task templates</TabsTrigger>
              <TabsTrigger value="fleet">Fleet</TabsTrigger>
            </TabsList>
            <TabsContent value="users">
              <UsersTab
                artistId={artistId}
                ownerEmail={artist.owner_email}
                members={members}
                modules={modules}
                loading={loadingMembers}
                reload={loadMembers}
                setModules={(id, next) =>
                  setModules((m) => ({ ...m, [id]: next }))
                }
              />
            </TabsContent>
            <TabsContent value="crew">
              <CrewTab artistName={name} crew={crew} reload={reloadRoster} />
            </TabsContent>
            <TabsContent value="contacts">
              <ContactsTab
                artistId={artistId}
                saved={contacts}
                reload={loadContacts}
              />
            </TabsContent>
            <TabsContent value="bank">
              <BankTab
                artist={artist}
                email={email}
                unlocked={unlockedFor === artistId}
                onUnlocked={() => setUnlockedFor(artistId)}
                onSaved={reloadRoster}
              />
            </TabsContent>
            <TabsContent value="templates">
              <TaskTemplateEditor artistId={artistId} artistName={name} />
            </TabsContent>
            <TabsContent value="fleet">
              <FleetEditor artistId={artistId} />
            </TabsContent>
          </Tabs>
        )}
      </DialogContent>
    </Dialog>
  );
}
