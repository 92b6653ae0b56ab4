// The rapid budget of one offer: five steps from the offer to an estimated profit or loss,
// saved as a rapid budget and, on request, turned into an offer tour with its date, income and
// budget lines. Each step is a section of its own; the wizard keeps the record they fill in and
// what must outlive a step (the chosen tab, the pasted text, what was saved and created).
import { ArrowLeft, Check, Loader2 } from "lucide-react";
import { useEffect, useState } from "react";
import { Link } from "react-router";
import { Button, Card } from "../../kit";
import { auth } from "../../identity";
import { api } from "../../sync";
import { createLogger } from "../../data/logger";
import {
  computeRapid,
  INITIAL_RAPID_STATE,
  parseRateAnswer,
  type RapidState,
} from "./rapidBudget";
import { RapidOfferStep } from "../components/RapidOfferStep";
import { RapidCrewStep } from "../components/RapidCrewStep";
import { RapidTravelStep } from "../components/RapidTravelStep";
import { RapidReviewStep } from "../components/RapidReviewStep";
import { RapidSummaryStep } from "../components/RapidSummaryStep";

const log = createLogger("RapidBudget");
const STEPS = [
  "Offer Details",
  "Artist & Crew",
  "Travel",
  "Review & Calculate",
  "Summary",
];

export function RapidBudgetWizard() {
  const [user, setUser] = useState<unknown>(undefined);
  const [step, setStep] = useState(1);
  const [s, setS] = useState<RapidState>(INITIAL_RAPID_STATE);
  const [tab, setTab] = useState("manual");
  const [pasted, setPasted] = useState("");
  const [busy, setBusy] = useState<string | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const [rateWarning, setRateWarning] = useState<string | null>(null);
  const [savedId, setSavedId] = useState<string | null>(null);
  const [tourId, setTourId] = useState<string | null>(null);
  const merge = (p: Partial<RapidState>) => setS((o) => ({ ...o, ...p }));

  useEffect(() => {
    void auth.me().then(setUser, () => setUser(null));
  }, []);
  const canContinue =
    step === 1
      ? !!(s.venue_name && s.show_date && s.offer_amount !== "")
      : step === 2
        ? !!s.artist_id
        : true;

  const calculate = async () => {
    setBusy("calc");
    setRateWarning(null);
    try {
      let rate = 1;
      if (s.offer_currency !== "GBP") {
        const answer = await api.integrations.Core.InvokeLLM({
          prompt: `What is the current exchange rate from ${s.offer_currency} to GBP? Return ONLY a number (e.g., 0.79 if 1 ${s.offer_currency} = 0.79 GBP)`,
          add_context_from_internet: true,
        }).catch((e: unknown) => {
          log.warn("exchange rate not fetched", e);
          return null;
        });
        const parsed = parseRateAnswer(answer);
        if (parsed === null) {
          // A rate of 1 would count a foreign offer as pounds: keep the figures empty instead.
          setRateWarning(
            `Could not get a ${s.offer_currency} to GBP exchange rate. Check the currency and try again.`,
          );
          return false;
        }
        rate = parsed;
      }
      setS((o) => computeRapid(o, rate));
      return true;
    } catch (e) {
      log.error("Calculation error:", e);
      return false;
    } finally {
      setBusy(null);
    }
  };

  const next = async () => {
    if (step === 4) {
      if (await calculate()) setStep(5);
      return;
    }
    setStep(step + 1);
    if (step === 3) void calculate();
  };

  const startNew = () => {
    setS(INITIAL_RAPID_STATE);
    setSavedId(null);
    setTourId(null);
    setStep(1);
  };

  if (user === undefined)
    return (
      <div className="flex min-h-[50vh] items-center justify-center">
        <Loader2 className="h-8 w-8 animate-spin" aria-label="Loading" />
      </div>
    );

  return (
    <div className="mx-auto flex max-w-4xl flex-col gap-4 p-4">
      <header className="flex items-center gap-2">
        <Link to="/tours" aria-label="Back to tours">
          <ArrowLeft className="h-4 w-4" />
        </Link>
        <div>
          <h1 className="text-xl font-semibold">Rapid Budget</h1>
          <p className="text-sm text-muted-foreground">
            Quick profit/loss calculator
          </p>
        </div>
      </header>
      <ol className="flex flex-wrap gap-2 text-sm">
        {STEPS.map((label, i) => (
          <li key={label}>
            <button
              type="button"
              disabled={i + 1 >= step}
              onClick={() => setStep(i + 1)}
              className={i + 1 === step ? "font-semibold" : ""}
            >
              {i + 1 < step ? (
                <Check className="inline h-3 w-3" aria-label="done" />
              ) : (
                `${i + 1}`
              )}{" "}
              {label}
            </button>
          </li>
        ))}
      </ol>
      {message && (
        <Card className="p-2 text-sm text-red-600" role="alert">
          {message}
        </Card>
      )}

      {step === 1 && (
        <RapidOfferStep
          s={s}
          merge={merge}
          tab={tab}
          setTab={setTab}
          pasted={pasted}
          setPasted={setPasted}
          busy={busy}
          setBusy={setBusy}
          setMessage={setMessage}
        />
      )}
      {step === 2 && <RapidCrewStep s={s} merge={merge} />}
      {step === 3 && <RapidTravelStep s={s} merge={merge} />}
      {step === 4 && (
        <RapidReviewStep
          s={s}
          setS={setS}
          busy={busy}
          rateWarning={rateWarning}
        />
      )}
      {step === 5 && (
        <RapidSummaryStep
          s={s}
          busy={busy}
          setBusy={setBusy}
          setMessage={setMessage}
          savedId={savedId}
          setSavedId={setSavedId}
          tourId={tourId}
          setTourId={setTourId}
          onStartNew={startNew}
        />
      )}

      <div className="flex justify-between">
        <Button
          variant="outline"
          disabled={step === 1}
          onClick={() => setStep(step - 1)}
        >
          Back
        </Button>
        {step < 5 && (
          <Button
            disabled={!canContinue || busy === "calc"}
            onClick={() => next()}
          >
            {step === 4 ? "Calculate" : "Continue"}
          </Button>
        )}
      </div>
    </div>
  );
}
