// The budget's server side through the real client: versions saved and restored by editors
// only, share links (hashed, revocable, expiring, password-protected) read by anonymous
// recipients, the income check, and the administrators' backup and repair.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import {
  adminSql,
  anonKey,
  baseUrl,
  runId,
  serviceClient,
  signedInUser,
} from "./helpers.mjs";
import { dropTeam, makeTeam } from "./team_fixture.mjs";

const svc = serviceClient();
const tourId = `bud-tour-${runId}`;
const defaultId = `bud-default-${runId}`;
const otherId = `bud-other-${runId}`;
let team; // owner, editor and viewer of one artist
let stranger;
let admin;

before(async () => {
  team = await makeTeam("bud", { editor: "editor", viewer: "viewer" });
  stranger = await signedInUser("bud-stranger");
  admin = await signedInUser("bud-admin");
  await svc
    .from("profiles")
    .upsert({ id: admin.user.id, email: admin.email, role: "admin" });
  const rows = [
    [
      "tours",
      {
        id: tourId,
        name: "Budget Tour",
        artist_id: team.artistId,
        artist_name: team.artistName,
      },
    ],
    [
      "budgets",
      [
        {
          id: defaultId,
          tour_id: tourId,
          name: "Default Budget",
          is_default: true,
        },
        { id: otherId, tour_id: tourId, name: "Acoustic", is_default: false },
      ],
    ],
    [
      "salary_line_items",
      [
        {
          id: `bud-sal-1-${runId}`,
          tour_id: tourId,
          scenario_id: null,
          crew_name: "Sam",
          total_cost: 300,
          notes: "private",
        },
        {
          id: `bud-sal-2-${runId}`,
          tour_id: tourId,
          scenario_id: otherId,
          crew_name: "Lee",
          total_cost: 100,
        },
      ],
    ],
    [
      "income",
      [
        {
          id: `bud-inc-1-${runId}`,
          tour_id: tourId,
          scenario_id: defaultId,
          amount_gbp: 1000.1,
          net_income_gbp: 800.05,
        },
        {
          id: `bud-inc-2-${runId}`,
          tour_id: tourId,
          scenario_id: null,
          amount_gbp: 0.2,
          net_income_gbp: 0.1,
        },
      ],
    ],
  ];
  for (const [table, value] of rows) {
    const { error } = await svc.from(table).insert(value);
    assert.equal(error, null, table);
  }
});
after(async () => {
  await svc.from("tours").delete().eq("id", tourId);
  await dropTeam(team);
});

async function failure(result) {
  assert.ok(result.error, "expected a failure");
  return {
    status: result.error.context?.status,
    body: await result.error.context?.json?.(),
  };
}

// The public share read as the link's page makes it: no session, the token of the link as given.
async function openShare(url, password) {
  const token = new URL(url).searchParams.get("token");
  const read = `${baseUrl}/functions/v1/budget-share?token=${encodeURIComponent(token)}`;
  const headers = { apikey: anonKey };
  if (password) headers["x-share-password"] = password;
  const res = await fetch(read, { headers });
  return { status: res.status, body: await res.json() };
}

test("versions: an editor saves and restores with a pre-restore backup; a viewer can do neither", async () => {
  const editor = team.editor.client;
  const saved = await editor.rpc("create_tour_budget_snapshot", {
    p_tour_id: tourId,
    p_change_note: "Before tour",
    p_is_auto: false,
  });
  assert.equal(saved.error, null);
  assert.equal(saved.data.change_note, "Before tour");
  assert.equal(saved.data.snapshot.salary_line_items.length, 2);

  const denied = await team.viewer.client.rpc("create_tour_budget_snapshot", {
    p_tour_id: tourId,
    p_change_note: null,
    p_is_auto: true,
  });
  assert.equal(denied.error?.code, "42501");
  const direct = await editor
    .from("budget_snapshots")
    .insert({ tour_id: tourId, snapshot: {} });
  assert.ok(direct.error, "a version row cannot be written directly");

  await editor
    .from("salary_line_items")
    .update({ total_cost: 999 })
    .eq("id", `bud-sal-1-${runId}`);
  const viewerRestore = await team.viewer.client.rpc(
    "restore_tour_budget_snapshot",
    { p_snapshot_id: saved.data.id },
  );
  assert.equal(viewerRestore.error?.code, "42501");
  const restored = await editor.rpc("restore_tour_budget_snapshot", {
    p_snapshot_id: saved.data.id,
  });
  assert.equal(restored.error, null);
  const { data: line } = await editor
    .from("salary_line_items")
    .select("total_cost")
    .eq("id", `bud-sal-1-${runId}`)
    .single();
  assert.equal(Number(line.total_cost), 300);
  const { data: versions } = await team.viewer.client
    .from("budget_snapshots")
    .select("change_note, is_auto")
    .eq("tour_id", tourId)
    .order("created_at", { ascending: false });
  assert.deepEqual(versions.map((v) => v.change_note).sort(), [
    "Before tour",
    "Pre-restore backup",
  ]);
  const del = await team.viewer.client
    .from("budget_snapshots")
    .delete()
    .eq("tour_id", tourId)
    .select("id");
  assert.equal(del.data?.length ?? 0, 0, "a viewer deletes no version");
});

test("share links: shown once, hashed, honour their options, stop on revoke", async () => {
  const editor = team.editor.client;
  const created = await editor.functions.invoke("share-budget-token", {
    body: {
      action: "create",
      tour_id: tourId,
      scenario_id: defaultId,
      password: null,
      is_locked: false,
      expires_in: "30d",
      share_options: {
        hide_actuals: true,
        hide_notes: true,
        hide_adjustments: false,
        include_expenses: false,
        include_cash_tracker: false,
      },
    },
  });
  assert.equal(created.error, null);
  const url = created.data.url;
  const token = new URL(url).searchParams.get("token");
  assert.ok(token.length >= 43, "the token carries at least 256 bits");
  assert.equal(new URL(url).origin, new URL(baseUrl).origin);
  assert.equal(new URL(url).pathname, "/budget-share", "the link opens a page");
  const page = await fetch(url);
  assert.match(page.headers.get("content-type"), /text\/html/);

  const stored = adminSql(
    "select token_hash from private.budget_shares where tour_id = :'tour';",
    { tour: tourId },
  );
  assert.equal(stored.length, 1);
  assert.notEqual(stored[0], token, "the token is not stored in the clear");
  assert.equal(stored[0].includes(token), false);

  const opened = await openShare(url);
  assert.equal(opened.status, 200);
  const budget = opened.body.budget;
  assert.deepEqual(
    budget.salary_line_items.map((l) => l.crew_name),
    ["Sam"],
    "the default scenario with its legacy line",
  );
  assert.equal(
    budget.salary_line_items[0].notes,
    undefined,
    "notes are hidden",
  );
  assert.equal(budget.budget_allocations, undefined, "actuals are hidden");
  assert.equal(budget.expenses, undefined, "expenses are not included");

  const list = await editor.functions.invoke("share-budget-token", {
    body: { action: "list", tour_id: tourId },
  });
  assert.equal(list.data.shares.length, 1);
  assert.equal(list.data.shares[0].view_count, 1);
  assert.equal(list.data.shares[0].has_password, false);
  assert.equal("token_hash" in list.data.shares[0], false);

  const viewerList = await team.viewer.client.functions.invoke(
    "share-budget-token",
    { body: { action: "list", tour_id: tourId } },
  );
  assert.equal((await failure(viewerList)).status, 403);
  const strangerRevoke = await stranger.client.functions.invoke(
    "share-budget-token",
    { body: { action: "revoke", share_id: list.data.shares[0].id } },
  );
  assert.equal((await failure(strangerRevoke)).status, 403);

  const revoked = await editor.functions.invoke("share-budget-token", {
    body: { action: "revoke", share_id: list.data.shares[0].id },
  });
  assert.equal(revoked.error, null);
  assert.equal((await openShare(url)).status, 404);
  const after = await editor.functions.invoke("share-budget-token", {
    body: { action: "list", tour_id: tourId },
  });
  assert.equal(after.data.shares.length, 0);
  assert.equal(
    (await openShare(`${baseUrl}/functions/v1/budget-share?token=guess`))
      .status,
    404,
  );
});

test("share links: a password is asked for and checked; an expired link is refused", async () => {
  const editor = team.editor.client;
  const created = await editor.functions.invoke("share-budget-token", {
    body: {
      action: "create",
      tour_id: tourId,
      scenario_id: otherId,
      password: "open sesame",
      is_locked: true,
      expires_in: "never",
      share_options: {},
    },
  });
  assert.equal(created.error, null);
  assert.equal(
    (await openShare(created.data.url)).body.error,
    "Password required",
  );
  assert.equal((await openShare(created.data.url, "wrong")).status, 401);
  const opened = await openShare(created.data.url, "open sesame");
  assert.equal(opened.status, 200);
  assert.deepEqual(
    opened.body.budget.salary_line_items.map((l) => l.crew_name),
    ["Lee"],
  );

  const [hash] = adminSql(
    "select password_hash from private.budget_shares where scenario_id = :'sc';",
    { sc: otherId },
  );
  assert.match(hash, /^\$argon2id\$/);
  adminSql(
    "update private.budget_shares set expires_at = now() - interval '1 minute' where scenario_id = :'sc';",
    { sc: otherId },
  );
  assert.equal((await openShare(created.data.url, "open sesame")).status, 404);

  const bad = await editor.functions.invoke("share-budget-token", {
    body: { action: "create", tour_id: tourId, expires_in: "5y" },
  });
  assert.equal((await failure(bad)).status, 400);
  const anon = await fetch(`${baseUrl}/functions/v1/share-budget-token`, {
    method: "POST",
    headers: { apikey: anonKey, "content-type": "application/json" },
    body: JSON.stringify({ action: "list", tour_id: tourId }),
  });
  assert.equal(anon.status, 401);
  assert.equal((await anon.json()).error, "Not authenticated");
});

test("share links: the answer carries only what the share page shows, live or locked", async () => {
  const editor = team.editor.client;
  const tour = `bud-raw-tour-${runId}`;
  const scenario = `bud-raw-default-${runId}`;
  const other = `bud-raw-other-${runId}`;
  const salary = `bud-raw-sal-${runId}`;
  const hidden = `bud-raw-hidden-${runId}`;
  const secrets = [
    "fs-secret",
    "upfront@example.test",
    "Upfront Person",
    "exp-secret",
    "manual secret",
    "deal secret",
    "https://settlement.example/s.pdf",
    team.editor.user.id,
  ];
  const rows = [
    [
      "tours",
      {
        id: tour,
        name: "Raw Tour",
        artist_id: team.artistId,
        artist_name: team.artistName,
        starting_cash: 10,
      },
    ],
    [
      "budgets",
      [
        {
          id: scenario,
          tour_id: tour,
          name: "Default Budget",
          is_default: true,
        },
        { id: other, tour_id: tour, name: "Other", is_default: false },
      ],
    ],
    [
      "salary_line_items",
      [
        {
          id: salary,
          tour_id: tour,
          scenario_id: scenario,
          crew_name: "Sam",
          role: "TM",
          total_cost: 300,
          created_by: team.editor.user.id,
          payer_allocations: [
            {
              payer: "funding",
              funding_source_id: "fs-secret",
              amount: 100,
              paid_upfront_by: "upfront@example.test",
              paid_upfront_by_name: "Upfront Person",
            },
            { payer: "band", amount: 200 },
          ],
        },
        {
          id: hidden,
          tour_id: tour,
          scenario_id: other,
          crew_name: "Lee",
          total_cost: 99,
        },
      ],
    ],
    [
      "income",
      {
        id: `bud-raw-inc-${runId}`,
        tour_id: tour,
        scenario_id: scenario,
        description: "Show",
        amount_gbp: 1000,
        net_income_gbp: 800,
        deal_notes: "deal secret",
        settlement_url: "https://settlement.example/s.pdf",
      },
    ],
    [
      "budget_allocations",
      [
        {
          tour_id: tour,
          expense_id: "exp-secret",
          budget_line_type: "salary",
          budget_line_id: salary,
          allocated_amount: 50,
        },
        {
          tour_id: tour,
          expense_id: "exp-secret",
          budget_line_type: "salary",
          budget_line_id: hidden,
          allocated_amount: 7,
        },
      ],
    ],
    [
      "manual_actuals",
      {
        tour_id: tour,
        scenario_id: scenario,
        line_type: "salary",
        line_item_id: salary,
        amount: 60,
        note: "manual secret",
      },
    ],
    [
      "cash_entries",
      {
        tour_id: tour,
        date: "2031-01-02",
        description: "Float",
        amount: 20,
        currency: "EUR",
        funding_source_id: "fs-secret",
      },
    ],
  ];
  for (const [table, value] of rows) {
    const { error } = await svc.from(table).insert(value);
    assert.equal(error, null, table);
  }
  try {
    for (const is_locked of [false, true]) {
      const created = await editor.functions.invoke("share-budget-token", {
        body: {
          action: "create",
          tour_id: tour,
          scenario_id: scenario,
          password: null,
          is_locked,
          expires_in: "30d",
          share_options: { include_cash_tracker: true, include_expenses: true },
        },
      });
      assert.equal(created.error, null);
      const opened = await openShare(created.data.url);
      assert.equal(opened.status, 200);
      const budget = opened.body.budget;
      const raw = JSON.stringify(budget);
      for (const secret of secrets)
        assert.equal(
          raw.includes(secret),
          false,
          `${secret} leaked (locked: ${is_locked})`,
        );
      assert.deepEqual(budget.salary_line_items, [
        {
          id: salary,
          crew_name: "Sam",
          role: "TM",
          total_cost: 300,
          payer_allocations: [
            { payer: "funding", amount: 100 },
            { payer: "band", amount: 200 },
          ],
        },
      ]);
      assert.deepEqual(
        budget.budget_allocations,
        [
          {
            budget_line_type: "salary",
            budget_line_id: salary,
            allocated_amount: 50,
          },
        ],
        "only the shown lines' actuals, without the expense behind them",
      );
      assert.deepEqual(budget.manual_actuals, [
        { line_type: "salary", line_item_id: salary, amount: 60 },
      ]);
      assert.deepEqual(
        budget.cash_entries.map((c) => Object.keys(c).sort()),
        [["amount", "currency", "date", "description", "id"]],
      );
      for (const field of [
        "deal_notes",
        "settlement_url",
        "created_by",
        "budget_id",
        "notes",
      ])
        assert.equal(field in budget.income[0], false, `income ${field}`);
      assert.equal(budget.income[0].net_income_gbp, 800);
    }
  } finally {
    await svc.from("tours").delete().eq("id", tour);
  }
});

test("calculateTourIncome totals a scenario to the penny under the caller's rights", async () => {
  const mine = await team.viewer.client.functions.invoke(
    "calculateTourIncome",
    { body: { tourId, scenarioId: defaultId } },
  );
  assert.equal(mine.error, null);
  assert.equal(mine.data.totalGrossIncome, 1000.3);
  assert.equal(mine.data.totalNetIncome, 800.15);
  const theirs = await stranger.client.functions.invoke("calculateTourIncome", {
    body: { tourId, scenarioId: defaultId },
  });
  assert.equal(theirs.data.totalNetIncome, 0);
});

test("backup and repair are for administrators only", async () => {
  for (const caller of [team.owner.client, team.editor.client]) {
    assert.equal(
      (
        await failure(
          await caller.functions.invoke("backupBudgetData", {
            body: { tour_id: tourId },
          }),
        )
      ).status,
      403,
    );
    assert.equal(
      (
        await failure(
          await caller.functions.invoke("repairLegacyBudgetItems", {
            body: { tour_id: tourId, target_scenario_id: null },
          }),
        )
      ).status,
      403,
    );
  }
  const backup = await admin.client.functions.invoke("backupBudgetData", {
    body: { tour_id: tourId },
  });
  assert.equal(backup.error, null);
  assert.equal(backup.data.backup.counts.salaries, 2);
  assert.equal(backup.data.backup.counts.incomes, 2);
  assert.equal(typeof backup.data.message, "string");

  const repair = await admin.client.functions.invoke(
    "repairLegacyBudgetItems",
    { body: { tour_id: tourId, target_scenario_id: null } },
  );
  assert.equal(repair.error, null);
  assert.deepEqual(repair.data.details, {
    salaries: 1,
    accommodations: 0,
    budgetLineItems: 0,
    busExpenses: 0,
  });
  assert.equal(repair.data.repaired, 1);
  const { data } = await svc
    .from("salary_line_items")
    .select("scenario_id")
    .eq("id", `bud-sal-1-${runId}`)
    .single();
  assert.equal(data.scenario_id, defaultId);
});
