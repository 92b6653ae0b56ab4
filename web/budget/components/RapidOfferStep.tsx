// The rapid budget's first step: the offer, typed in, read by the model from a pasted e-mail, or
// read from an uploaded document.
import {
  Button,
  Card,
  Input,
  Label,
  Tabs,
  TabsContent,
  TabsList,
  TabsTrigger,
  Textarea,
} from "../../kit";
import { api } from "../../sync";
import { createLogger } from "../../data/logger";
import { num } from "../../money";
import {
  RAPID_CURRENCIES,
  RAPID_WHT,
  type RapidState,
} from "../reports/rapidBudget";
import { NumberField, type RapidStepProps } from "./rapidShared";

const log = createLogger("RapidBudget");
const OFFER_SCHEMA = {
  type: "object",
  properties: {
    venue_name: { type: "string" },
    venue_city: { type: "string" },
    venue_country: { type: "string" },
    show_date: { type: "string" },
    offer_amount: { type: "number" },
    offer_currency: { type: "string" },
    buyout_amount: { type: "number" },
    agent_commission_rate: { type: "number" },
  },
};

/** The offer fields of a model's answer: missing texts empty, currency GBP, numbers 0. */
function offerFrom(a: Record<string, unknown>): Partial<RapidState> {
  const country = String(a.venue_country ?? "");
  return {
    venue_name: String(a.venue_name ?? ""),
    venue_city: String(a.venue_city ?? ""),
    venue_country: country,
    show_date: String(a.show_date ?? ""),
    offer_amount: num(a.offer_amount),
    offer_currency: String(a.offer_currency || "GBP"),
    buyout_amount: num(a.buyout_amount),
    agent_commission_rate: num(a.agent_commission_rate),
    withholding_tax_rate: RAPID_WHT[country] ?? 0,
  };
}

/**
 * The chosen tab and the pasted text live with the wizard, so that they are still there when the
 * user comes back to this step; so does the busy mark, which the wizard's buttons also read.
 */
export function RapidOfferStep({
  s,
  merge,
  tab,
  setTab,
  pasted,
  setPasted,
  busy,
  setBusy,
  setMessage,
}: RapidStepProps & {
  tab: string;
  setTab: (tab: string) => void;
  pasted: string;
  setPasted: (text: string) => void;
  busy: string | null;
  setBusy: (busy: string | null) => void;
  setMessage: (message: string | null) => void;
}) {
  const extractEmail = async () => {
    setBusy("parse");
    setMessage(null);
    try {
      const a = (await api.integrations.Core.InvokeLLM({
        prompt: `Extract the offer details from this e-mail or text as a JSON object with venue_name, venue_city, venue_country (a country name like "United Kingdom" or "Germany"), show_date (YYYY-MM-DD), offer_amount (the fee as a number), offer_currency (GBP, USD, EUR …), buyout_amount (hotel or transport buyout if mentioned, else 0) and agent_commission_rate (percentage if mentioned, else 0).\n\n${pasted}`,
        response_json_schema: OFFER_SCHEMA,
      })) as Record<string, unknown>;
      merge({ ...offerFrom(a), offer_notes: pasted });
      setTab("manual");
    } catch (e) {
      log.warn("offer e-mail not parsed", e);
      setMessage("Failed to parse the email. Please enter details manually.");
    } finally {
      setBusy(null);
    }
  };

  const extractFile = async (file: File) => {
    setBusy("file");
    setMessage(null);
    try {
      const { file_url } = await api.integrations.Core.UploadFile({ file });
      const r = (await api.integrations.Core.ExtractDataFromUploadedFile({
        file_url,
        json_schema: OFFER_SCHEMA,
      })) as Record<string, unknown> | null;
      // The gateway answers the extracted object; a {status, output} envelope is read too.
      const out =
        r && "status" in r
          ? r.status === "success"
            ? (r.output as Record<string, unknown>)
            : null
          : r;
      if (!out || typeof out !== "object") throw new Error("no data");
      merge(offerFrom(out));
      setTab("manual");
    } catch (e) {
      log.warn("offer file not read", e);
      setMessage(
        "Failed to extract data from file. Please enter details manually.",
      );
    } finally {
      setBusy(null);
    }
  };

  const whtAuto = s.venue_country && (RAPID_WHT[s.venue_country] ?? 0) > 0;
  return (
    <Card className="flex flex-col gap-3 p-4">
      <h2 className="font-semibold">Step 1: Offer Details</h2>
      <Tabs value={tab} onValueChange={setTab}>
        <TabsList>
          <TabsTrigger value="manual">Manual Entry</TabsTrigger>
          <TabsTrigger value="paste">Paste Email</TabsTrigger>
          <TabsTrigger value="upload">Upload File</TabsTrigger>
        </TabsList>
        <TabsContent value="manual" className="grid grid-cols-2 gap-3">
          <div>
            <Label htmlFor="rb-venue">Venue / Festival Name *</Label>
            <Input
              id="rb-venue"
              placeholder="e.g., O2 Academy"
              value={s.venue_name}
              onChange={(e) => merge({ venue_name: e.target.value })}
            />
          </div>
          <div>
            <Label htmlFor="rb-city">City</Label>
            <Input
              id="rb-city"
              placeholder="e.g., London"
              value={s.venue_city}
              onChange={(e) => merge({ venue_city: e.target.value })}
            />
          </div>
          <div>
            <Label htmlFor="rb-country">Country</Label>
            <select
              id="rb-country"
              className="w-full border"
              value={s.venue_country}
              onChange={(e) =>
                merge({
                  venue_country: e.target.value,
                  withholding_tax_rate: RAPID_WHT[e.target.value] ?? 0,
                })
              }
            >
              <option value="">Select country...</option>
              {Object.keys(RAPID_WHT)
                .sort()
                .map((c) => (
                  <option key={c} value={c}>
                    {c}
                    {RAPID_WHT[c]! > 0 ? ` (${RAPID_WHT[c]}% WHT)` : ""}
                  </option>
                ))}
            </select>
          </div>
          <div>
            <Label htmlFor="rb-date">Show Date *</Label>
            <Input
              id="rb-date"
              type="date"
              value={s.show_date}
              onChange={(e) => merge({ show_date: e.target.value })}
            />
          </div>
          <h3 className="col-span-2 font-semibold">Financial Details</h3>
          <div>
            <Label htmlFor="rb-offer">Offer Amount *</Label>
            <Input
              id="rb-offer"
              type="number"
              value={s.offer_amount}
              onChange={(e) =>
                merge({
                  offer_amount:
                    e.target.value === "" ||
                    !Number.isFinite(Number(e.target.value))
                      ? ""
                      : Number(e.target.value),
                })
              }
            />
          </div>
          <div>
            <Label htmlFor="rb-currency">Currency</Label>
            <select
              id="rb-currency"
              className="w-full border"
              value={s.offer_currency}
              onChange={(e) => merge({ offer_currency: e.target.value })}
            >
              {RAPID_CURRENCIES.map((c) => (
                <option key={c.code} value={c.code}>
                  {c.code} {c.symbol} {c.name}
                </option>
              ))}
            </select>
          </div>
          <NumberField
            label="Buyout Amount"
            value={s.buyout_amount}
            onChange={(v) => merge({ buyout_amount: v })}
          />
          <div>
            <NumberField
              label="Withholding Tax Rate (%)"
              step="0.1"
              value={s.withholding_tax_rate}
              onChange={(v) => merge({ withholding_tax_rate: v })}
            />
            {whtAuto && (
              <p className="text-xs text-muted-foreground">
                Auto-set based on {s.venue_country}
              </p>
            )}
          </div>
          <NumberField
            label="Agent Commission (%)"
            step="0.1"
            value={s.agent_commission_rate}
            onChange={(v) => merge({ agent_commission_rate: v })}
          />
          <div className="col-span-2">
            <Label htmlFor="rb-notes">Notes</Label>
            <Textarea
              id="rb-notes"
              placeholder="Any additional notes about the offer..."
              value={s.offer_notes}
              onChange={(e) => merge({ offer_notes: e.target.value })}
            />
          </div>
        </TabsContent>
        <TabsContent value="paste" className="flex flex-col gap-2">
          <Label htmlFor="rb-paste">Paste offer email or text</Label>
          <Textarea
            id="rb-paste"
            placeholder="Paste the offer email content here..."
            value={pasted}
            onChange={(e) => setPasted(e.target.value)}
          />
          <Button
            disabled={!pasted.trim() || busy === "parse"}
            onClick={() => extractEmail()}
          >
            {busy === "parse" ? "Parsing..." : "Extract with AI"}
          </Button>
        </TabsContent>
        <TabsContent value="upload">
          <label className="block cursor-pointer rounded border-2 border-dashed p-6 text-center text-sm">
            {busy === "file"
              ? "Processing..."
              : "Drag & drop or click to upload offer document (PDF, image)"}
            <input
              type="file"
              className="hidden"
              accept=".pdf,.png,.jpg,.jpeg"
              onChange={(e) => {
                const f = e.target.files?.[0];
                if (f) void extractFile(f);
              }}
            />
          </label>
        </TabsContent>
      </Tabs>
    </Card>
  );
}
