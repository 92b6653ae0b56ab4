// The income form's "✨ Analyze with AI" in Chromium, behind a second gateway whose AI provider is a
// fake: the deal notes and the fee go to the model, its non-zero findings fill the tax,
// commission, buyout and country, and a model that gives no answer leaves the form as it was with
// the form's own error.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import {
  fakeModel,
  skipWithoutGateway,
  startGateway,
} from "./ai-gateway-fake.mjs";
import { launch, serve } from "./harness.mjs";
import { buildApp, signIn } from "./backend-session.mjs";
import { budgetWorld } from "./budget-fixture.mjs";
import { limit } from "../../timeScale.mjs";

const WAIT = limit(30_000);
const NOTES =
  "Fee €10,000 less 15% German withholding, 10% to the agent, €500 buyout for catering";

describe(
  "income deal notes read by AI in Chromium",
  { skip: skipWithoutGateway },
  () => {
    let site, dist, browser, page, model, gateway, world;
    let answer = null;
    const form = () => page.getByTestId("income-form");

    before(async () => {
      model = await fakeModel(() => answer);
      gateway = await startGateway(model.url);
      dist = await buildApp("income-ai-app", {
        settings: { VITE_SUPABASE_URL: gateway.url },
      });
      site = await serve(dist);
      world = await budgetWorld("budget-incai");
      browser = await launch();
      page = await browser.newPage();
      await signIn(page, site, world.owner.email, world.owner.password, WAIT);
      await page.goto(`${site.url}/tour-budget?id=${world.tourId}`);
      await page.getByRole("tab", { name: "Income", exact: true }).click();
      await page.getByRole("button", { name: "Add Show Income" }).click();
    });

    after(async () => {
      await browser?.close();
      await site?.close();
      gateway?.child.kill();
      model?.server.close();
      await world?.drop();
      if (gateway) fs.rmSync(gateway.dir, { recursive: true, force: true });
      if (dist) fs.rmSync(dist, { recursive: true, force: true });
    });

    it("offers the analysis only with notes and an amount, and fills the non-zero findings", async () => {
      const analyze = form().getByRole("button", {
        name: "✨ Analyze with AI",
      });
      await form().getByLabel("Deal Notes").fill(NOTES);
      assert.equal(await analyze.count(), 0, "no amount yet");
      await form().getByLabel("⏳ Potential Amount").fill("10000");
      await form().getByLabel("Agent Commission (%)").fill("12");
      answer = {
        withholding_tax_rate: 15,
        agent_commission_rate: 0,
        buyout_amount: 500,
        country: "Germany",
        explanation: "German withholding of 15% and a €500 buyout.",
      };
      await analyze.click();
      await form()
        .getByText("AI Analysis: German withholding of 15% and a €500 buyout.")
        .waitFor(WAIT);
      const sent = JSON.stringify(model.requests.at(-1));
      assert.match(sent, /show fee of 10000 GBP/);
      assert.match(sent, /Deal Notes:/);
      assert.ok(sent.includes("10% to the agent"), "the notes are quoted");
      assert.equal(
        await form().getByLabel("Apply tax withholding").isChecked(),
        true,
      );
      assert.equal(
        await form().getByLabel("Withholding Tax Rate (%)").inputValue(),
        "15",
      );
      assert.equal(await form().getByLabel("Country").inputValue(), "Germany");
      assert.equal(
        await form().getByLabel("Buyout Amount").inputValue(),
        "500",
      );
      // A zero finding leaves what the user typed.
      assert.equal(
        await form().getByLabel("Agent Commission (%)").inputValue(),
        "12",
      );
    });

    it("unticks the withholding when the model finds none, and shows a failure", async () => {
      answer = {
        withholding_tax_rate: 0,
        agent_commission_rate: 20,
        buyout_amount: 0,
        country: "",
        explanation: "Only an agent fee.",
      };
      await form().getByRole("button", { name: "✨ Analyze with AI" }).click();
      await form().getByText("AI Analysis: Only an agent fee.").waitFor(WAIT);
      assert.equal(
        await form().getByLabel("Apply tax withholding").isChecked(),
        false,
      );
      assert.equal(
        await form().getByLabel("Agent Commission (%)").inputValue(),
        "20",
      );

      answer = undefined;
      await form().getByRole("button", { name: "✨ Analyze with AI" }).click();
      await form().getByText("Failed to analyze deal notes").waitFor(WAIT);
      assert.equal(
        await form().getByLabel("Agent Commission (%)").inputValue(),
        "20",
      );
    });
  },
);
