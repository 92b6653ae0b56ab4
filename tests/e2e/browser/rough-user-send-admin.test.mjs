// The rough user's sends only an application administrator has (rules in rough-user.mjs): an
// invitation sent once for a double click; one whose mail is refused says so in words, keeps the
// address typed and leaves no invitation behind.
import { roughUser, WAIT } from "./rough-user.mjs";
import { backend, serviceKey } from "./backend-session.mjs";

roughUser("the rough user: every administrator's send once", {
  kinds: ["send"],
  area: (name) => name.startsWith("/user-management "),
  seed: async (t) => {
    await backend(`/rest/v1/profiles?id=eq.${t.admin.id}`, {
      method: "PATCH",
      key: serviceKey(),
      body: { role: "admin" },
    });
  },
  writes: (t) => {
    const { page, site } = t;
    const dialog = () => page.getByRole("dialog");
    let invited = 0;
    let email = "";
    return {
      send: [
        {
          name: "/user-management › page › Invite User",
          open: async () => {
            await page.goto(`${site.url}/user-management`);
            await page.getByRole("button", { name: "Invite User" }).click(WAIT);
            await dialog().getByLabel("Artist").waitFor(WAIT);
          },
          fill: async () => {
            email = `invitee-${t.stamp}-${++invited}@example.test`;
            await dialog().getByLabel("Email").fill(email);
            await dialog()
              .getByLabel("Artist")
              .selectOption({ label: t.world.artist.name });
          },
          kept: [() => dialog().getByLabel("Email"), () => email],
          press: () =>
            dialog().getByRole("button", { name: "Send Invitation" }),
          failure: "Email sending failed",
          records: t.count(
            "invitations",
            () => `invited_email=eq.${encodeURIComponent(email)}`,
          ),
          fail: (answer) => answer(/\/functions\/v1\/send-email/, ["POST"]),
        },
      ],
    };
  },
});
