// Attacks through the real gateway on what a team shares: its advance documents in the public
// bucket, and the push messages its broadcasts send. Each is refused and changes nothing.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { anonClient, baseUrl, runId, serviceClient } from "./helpers.mjs";
import { dropTeam, makeTeam } from "./team_fixture.mjs";

const svc = serviceClient();
let victim;
let attacker;
const tourId = `shda-tour-${runId}`;
const contract = `advance-attachments/${tourId}/contract-${runId}.pdf`;
before(async () => {
  victim = await makeTeam("shdv", { member: "editor" });
  attacker = await makeTeam("shda");
  const tour = await svc.from("tours").insert({
    id: tourId,
    name: "Victim tour",
    artist_id: victim.artistId,
  });
  assert.equal(tour.error, null);
  const up = await victim.member.client.storage
    .from("attachments")
    .upload(contract, Buffer.from("%PDF-1.4 fee"), {
      contentType: "application/pdf",
    });
  assert.equal(up.error, null);
});
after(async () => {
  await svc.storage.from("attachments").remove([contract]);
  await svc.from("tours").delete().eq("id", tourId);
  await dropTeam(victim);
  await dropTeam(attacker);
});

test("advance documents are neither listed nor downloaded outside their tour", async () => {
  const folder = `advance-attachments/${tourId}`;
  for (const [who, client] of [
    ["anonymous", anonClient()],
    ["a signed-in stranger", attacker.owner.client],
  ]) {
    const listed = await client.storage.from("attachments").list(folder);
    assert.deepEqual(listed.data ?? [], [], `${who} lists nothing`);
    const all = await client.storage
      .from("attachments")
      .list("advance-attachments");
    assert.ok(
      !(all.data ?? []).some((e) => e.name === tourId),
      `${who} does not see the tour's folder`,
    );
    const read = await client.storage.from("attachments").download(contract);
    assert.ok(read.error, `${who} cannot download it`);
    const sign = await client.storage
      .from("attachments")
      .createSignedUrl(contract, 60);
    assert.ok(sign.error, `${who} cannot sign it`);
  }
  // The public address answers as missing, with or without a stranger's token.
  const open = await fetch(
    `${baseUrl}/storage/v1/object/public/attachments/${contract}`,
  );
  assert.equal(open.status, 404);

  // The tour's team lists it and opens it through a signed address.
  const mine = await victim.member.client.storage
    .from("attachments")
    .list(folder);
  assert.deepEqual(
    mine.data.map((e) => e.name),
    [`contract-${runId}.pdf`],
  );
  const signed = await victim.member.client.storage
    .from("attachments")
    .createSignedUrl(contract, 60);
  assert.equal(signed.error, null);
  const bytes = await fetch(signed.data.signedUrl);
  assert.equal(await bytes.text(), "%PDF-1.4 fee");
});

test("a stranger cannot plant a document into another tour's advance folder", async () => {
  const planted = `advance-attachments/${tourId}/planted-${runId}.pdf`;
  const up = await attacker.owner.client.storage
    .from("attachments")
    .upload(planted, Buffer.from("x"), { contentType: "application/pdf" });
  assert.ok(up.error);
  const { data } = await svc.storage
    .from("attachments")
    .list(`advance-attachments/${tourId}`);
  assert.deepEqual(
    data.map((e) => e.name),
    [`contract-${runId}.pdf`],
  );
});

test("a broadcast's link opens only routes of the app", async () => {
  const ownTour = `shda-own-${runId}`;
  const made = await svc
    .from("tours")
    .insert({ id: ownTour, name: "Own", artist_id: attacker.artistId });
  assert.equal(made.error, null);
  try {
    for (const url of [
      "https://evil.example/login",
      "javascript:alert(1)",
      "//evil.example",
      "/\\evil.example",
      42,
    ]) {
      const { error } = await attacker.owner.client.functions.invoke(
        "send-push",
        {
          body: { tour_id: ownTour, title: "t", body: "b", data: { url } },
        },
      );
      assert.equal(error?.context?.status, 400, `refused: ${String(url)}`);
    }
    const before = await svc
      .from("push_broadcasts")
      .select("id")
      .eq("tour_id", ownTour);
    assert.equal(before.data.length, 0, "nothing recorded for refused sends");
    const ok = await attacker.owner.client.functions.invoke("send-push", {
      body: {
        tour_id: ownTour,
        title: "t",
        body: "b",
        data: { url: "/tour?id=x" },
      },
    });
    assert.equal(ok.error, null);
  } finally {
    await svc.from("push_broadcasts").delete().eq("tour_id", ownTour);
    await svc.from("tours").delete().eq("id", ownTour);
  }
});
