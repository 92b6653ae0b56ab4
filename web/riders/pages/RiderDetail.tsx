import { useState } from "react";
import { Link } from "react-router";
import { ArrowLeft, Plus } from "lucide-react";
import {
  Button,
  Card,
  Tabs,
  TabsContent,
  TabsList,
  TabsTrigger,
  createPageUrl,
  getUrlParams,
  toast,
  useNewId,
  useOnce,
} from "../../kit";
import { StorageImage, api } from "../../sync";
import { useModuleBackUrl } from "../../identity";
import { useRefresh, useRiderPage, useSection } from "../hooks/useRiderPage";
import { OverviewTab } from "../components/OverviewTab";
import { PartyTab } from "../components/PartyTab";
import { StagePlotTab } from "../components/StagePlotTab";
import { ChannelListTab } from "../components/ChannelListTab";
import { BacklineTab } from "../components/BacklineTab";
import { HospitalityTab } from "../components/HospitalityTab";
import { AttachmentsTab } from "../components/AttachmentsTab";
import { CustomSectionTab } from "../components/CustomSectionTab";
import { TemplateMenu } from "../components/TemplateMenu";
import { RiderPdfButton } from "../components/RiderPdfDialog";

export default function RiderDetail() {
  const params = getUrlParams();
  const artistId = params.get("artist_id");
  const artistName = params.get("artistName");
  const tourId = params.get("tourId");
  const page = useRiderPage(artistId, artistName, tourId);
  const refresh = useRefresh();
  const [tab, setTab] = useState("overview");
  const sections = useSection("RiderCustomSection", page.pack?.id);
  const moduleBack = useModuleBackUrl({
    tour: tourId && artistName ? { id: tourId, artist_name: artistName } : null,
  });

  const name = (page.artist?.name as string) || artistName;
  const back =
    tourId && artistName
      ? moduleBack
      : tourId
        ? `${createPageUrl("TourDashboard")}?id=${tourId}&stay=true`
        : createPageUrl("Riders");

  const newPack = useNewId();
  const creating = useOnce(async () => {
    try {
      if (!artistId && !artistName) throw new Error("Please select an artist");
      if (!name) throw new Error("Artist name is required");
      await api.entities.RiderPack.create({
        id: newPack.id,
        artist_id: page.artist?.id ?? artistId ?? null,
        artist_name: name,
        tour_id: tourId ?? null,
        title: `${name} Technical Rider`,
        type: "combined",
        is_artist_default: !tourId,
        is_tour_default: !!tourId,
        version: "1.0",
        notes: "",
      });
      newPack.next();
      await refresh("packs");
    } catch (e) {
      window.alert(`Failed to create rider: ${(e as Error).message}`);
    }
  });

  if (!artistName)
    return (
      <div className="mx-auto max-w-xl p-8 text-center">
        <h1 className="text-xl font-semibold">
          Select an artist to manage riders
        </h1>
        <p className="my-3 text-slate-400">
          Please choose an artist from the riders page to continue.
        </p>
        <Link to={createPageUrl("Riders")}>
          <Button>Go to Artists</Button>
        </Link>
      </div>
    );

  const addSection = async () => {
    const last = sections.data?.at(-1);
    try {
      const made = await api.entities.RiderCustomSection.create({
        rider_pack_id: page.pack!.id,
        title: "New section",
        body: "",
        sort_order: last ? (Number(last.sort_order) || 0) + 1 : 1,
      });
      await refresh("section", "RiderCustomSection");
      setTab(`custom:${made.id as string}`);
    } catch (e) {
      toast({
        variant: "destructive",
        title: (e as Error).message || "Add section failed",
      });
    }
  };

  const pack = page.pack;
  return (
    <div className="mx-auto max-w-6xl p-4">
      <div className="mb-4 flex items-center gap-3">
        <Link to={back ?? createPageUrl("Riders")} aria-label="Back">
          <ArrowLeft className="h-5 w-5" />
        </Link>
        {page.artist?.logo_url ? (
          <StorageImage
            src={String(page.artist.logo_url)}
            alt=""
            className="h-10 w-10 object-contain"
          />
        ) : null}
        <div className="flex-1">
          <h1 className="text-2xl font-bold">{`${name} - Rider`}</h1>
          {pack?.version_name ? (
            <p className="text-sm text-slate-400">
              {String(pack.version_name)}
            </p>
          ) : null}
        </div>
        {pack && (
          <TemplateMenu
            pack={pack}
            canEdit={page.canEdit}
            userId={page.me.data?.id as string | undefined}
          />
        )}
        <RiderPdfButton
          pack={pack}
          artist={page.artist}
          artistName={artistName}
        />
      </div>
      {page.packs.isFetched && !pack && (
        <Card className="p-8 text-center">
          <h2 className="text-lg font-semibold">No Rider Created Yet</h2>
          <p className="my-2 text-slate-400">{`Create a technical rider for ${name}`}</p>
          {page.canEdit && (
            <Button disabled={creating.busy} onClick={() => creating.run()}>
              Create Rider
            </Button>
          )}
        </Card>
      )}
      {pack && (
        <Tabs value={tab} onValueChange={setTab}>
          <TabsList className="flex flex-wrap">
            <TabsTrigger value="overview">Overview</TabsTrigger>
            <TabsTrigger value="party">Party</TabsTrigger>
            <TabsTrigger value="plot">Stage Plot</TabsTrigger>
            <TabsTrigger value="channels">Channel List</TabsTrigger>
            <TabsTrigger value="backline">Backline</TabsTrigger>
            <TabsTrigger value="hospitality">Hospitality</TabsTrigger>
            <TabsTrigger value="attachments">Attachments</TabsTrigger>
            {(sections.data ?? []).map((s) => (
              <TabsTrigger key={s.id} value={`custom:${s.id}`}>
                {String(s.title || "Untitled")}
              </TabsTrigger>
            ))}
            {page.canEdit && (
              <Button
                size="sm"
                variant="ghost"
                title="Add a custom section"
                onClick={addSection}
              >
                <Plus className="mr-1 h-4 w-4" /> Add header
              </Button>
            )}
          </TabsList>
          <TabsContent value="overview">
            <OverviewTab
              pack={pack}
              packs={page.allPacks}
              canEdit={page.canEdit}
              email={page.me.data?.email as string | undefined}
            />
          </TabsContent>
          <TabsContent value="party">
            <PartyTab pack={pack} canEdit={page.canEdit} />
          </TabsContent>
          <TabsContent value="plot">
            <StagePlotTab pack={pack} canEdit={page.canEdit} />
          </TabsContent>
          <TabsContent value="channels">
            <ChannelListTab pack={pack} canEdit={page.canEdit} />
          </TabsContent>
          <TabsContent value="backline">
            <BacklineTab pack={pack} canEdit={page.canEdit} />
          </TabsContent>
          <TabsContent value="hospitality">
            <HospitalityTab
              pack={pack}
              canEdit={page.canEdit}
              artistId={page.artist?.id}
            />
          </TabsContent>
          <TabsContent value="attachments">
            <AttachmentsTab
              pack={pack}
              canEdit={page.canEdit}
              artistId={page.artist?.id}
              email={page.me.data?.email as string | undefined}
            />
          </TabsContent>
          {(sections.data ?? []).map((s) => (
            <TabsContent key={s.id} value={`custom:${s.id}`}>
              <CustomSectionTab
                section={s}
                canEdit={page.canEdit}
                onDeleted={() => setTab("overview")}
              />
            </TabsContent>
          ))}
        </Tabs>
      )}
    </div>
  );
}
