// "Or Upload Document" of the travel-leg editor: an e-ticket or itinerary is stored, optionally
// kept as an attachment, read by the language model into one schedule item per leg, and kept
// on the leg itself with the document-wide details.
import { useRef, useState } from "react";
import { Button, Input, Label, useConfirm } from "../../kit";
import { createLogger } from "../../data/logger";
import { readAiAnswer } from "../../road";
import { api } from "../../sync";
import { repo, useRefresh } from "../data";
import type { DayContext } from "../dayContext";
import type { Row } from "../vocabulary";
import type { Visibility } from "../components/VisibilitySelector";
import { keepLinkedScheduleItem } from "./data";
import {
  TRAVEL_DOCUMENT_ACCEPT,
  TRAVEL_DOCUMENT_PROMPT,
  TRAVEL_DOCUMENT_SCHEMA,
  travelScheduleItems,
} from "./travelDocument";

const log = createLogger("TravelDocumentUpload");

export function TravelDocumentUpload({
  ctx,
  leg,
  travelType,
  visibility,
  onSaved,
}: {
  ctx: DayContext;
  /** The leg being edited; a new leg is made when there is none. */
  leg: Row | null;
  /** The editor's current type, as stored. */
  travelType: string;
  visibility: Visibility;
  onSaved: () => Promise<void>;
}) {
  const confirm = useConfirm();
  const refresh = useRefresh();
  const input = useRef<HTMLInputElement>(null);
  const [file, setFile] = useState<File | null>(null);
  const [step, setStep] = useState<"idle" | "uploading" | "analyzing">("idle");

  const run = async (chosen: File) => {
    const { tourId, venueId, user } = ctx;
    setStep("uploading");
    try {
      const { file_url } = await api.integrations.Core.UploadFile({
        file: chosen,
      });
      const keep = await confirm({
        title: "Save to Attachments",
        message: "Would you like to save this file to attachments?",
        confirmText: "Yes",
        cancelText: "No",
      });
      if (keep) {
        await repo("QuelvarAttachment").create({
          tour_id: tourId,
          venue_id: venueId,
          file_name: chosen.name,
          file_url,
          file_type: chosen.type,
          uploaded_by: user.id,
        });
        await refresh("QuelvarAttachment");
      }
      setStep("analyzing");
      const answer = readAiAnswer(
        await api.integrations.Core.InvokeLLM({
          prompt: TRAVEL_DOCUMENT_PROMPT,
          file_urls: [file_url],
          response_json_schema: TRAVEL_DOCUMENT_SCHEMA,
        }),
      );
      if (!answer) throw new Error("The model's answer could not be read");
      for (const item of travelScheduleItems(answer, travelType))
        await repo("QuelvarScheduleItem").create({
          ...item,
          tour_id: tourId,
          venue_id: venueId,
        });
      await refresh("QuelvarScheduleItem");
      const record = {
        tour_id: tourId,
        venue_id: venueId,
        date: ctx.date.date,
        travel_type: travelType,
        details:
          typeof answer.remaining_details === "string"
            ? answer.remaining_details
            : "",
        file_url,
        file_name: chosen.name,
        uploaded_by: user.id,
        visibility_mode: visibility.visibility_mode,
        visible_user_ids:
          visibility.visibility_mode === "selected_users"
            ? visibility.visible_user_ids
            : [],
      };
      const saved = leg
        ? await repo("QuelvarTravelInfo").update(leg.id, record)
        : await repo("QuelvarTravelInfo").create(record);
      await keepLinkedScheduleItem({ ...leg, ...saved, ...record } as Row);
      setFile(null);
      await onSaved();
    } catch (e) {
      log.error("Travel document failed:", e);
      window.alert("Failed to process travel document");
    } finally {
      setStep("idle");
      if (input.current) input.current.value = "";
    }
  };

  return (
    <fieldset className="space-y-1 rounded border p-2">
      <legend className="font-medium">Or Upload Document</legend>
      <Label htmlFor="leg-document">Travel document</Label>
      <Input
        id="leg-document"
        ref={input}
        type="file"
        accept={TRAVEL_DOCUMENT_ACCEPT}
        disabled={step !== "idle"}
        onChange={(e) => setFile(e.target.files?.[0] ?? null)}
      />
      {step === "uploading" && (
        <progress aria-label="Uploading document" className="w-full" />
      )}
      <Button
        type="button"
        size="sm"
        disabled={!file || step !== "idle"}
        onClick={() => file && void run(file)}
      >
        {step === "uploading"
          ? "Uploading..."
          : step === "analyzing"
            ? "Analyzing..."
            : "Upload & Analyze"}
      </Button>
    </fieldset>
  );
}
