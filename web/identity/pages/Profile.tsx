import { Camera, Loader2 } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import {
  BackButton,
  Button,
  Card,
  CardContent,
  CardHeader,
  CardTitle,
  Input,
  Label,
  navigateToPage,
  toast,
  useConfirm,
} from "../../kit";
import { isDesktopHost } from "../../data";
import { api, StorageImage } from "../../sync";
import { auth, forgetDeletedAccount, type CurrentUser } from "../auth";
import { ConnectedEmailCard } from "../components/ConnectedEmailCard";
import { joinFullName, splitFullName } from "../formRules";
import { messageOf } from "../logger";
import { computerTimeZone, timeZoneChoices } from "../../places";

/** Profile settings: name, picture, home time zone, mailbox, sign-out and account deletion. */
export default function Profile() {
  const confirm = useConfirm();
  const [user, setUser] = useState<CurrentUser | null>(null);
  const [first, setFirst] = useState("");
  const [last, setLast] = useState("");
  const [zone, setZone] = useState("");
  const [saving, setSaving] = useState(false);
  const fileInput = useRef<HTMLInputElement>(null);

  const load = useCallback(async () => {
    const me = await auth.me();
    setUser(me);
    const { first: f, last: l } = splitFullName(me.full_name as string);
    setFirst(f);
    setLast(l);
    setZone((me.home_timezone as string) ?? "");
  }, []);
  useEffect(() => {
    void load().catch(() => setUser(null));
  }, [load]);

  async function save() {
    setSaving(true);
    try {
      await auth.updateMe({
        full_name: joinFullName(first, last),
        home_timezone: zone || null,
      });
      await load();
      toast({ title: "Profile updated successfully" });
    } catch (e) {
      toast({
        title: `Failed to update profile: ${messageOf(e) || "Unknown error"}`,
        variant: "destructive",
      });
    } finally {
      setSaving(false);
    }
  }

  async function upload(file: File) {
    try {
      const core = api.integrations.Core as unknown as {
        UploadFile(a: { file: File }): Promise<{ file_url?: string }>;
      };
      const { file_url } = await core.UploadFile({ file });
      await auth.updateMe({ profile_image_url: file_url });
      await load();
      toast({ title: "Profile picture updated" });
    } catch {
      toast({ title: "Failed to upload image", variant: "destructive" });
    }
  }

  async function deleteAccount() {
    const first = await confirm({
      title: "Delete Account",
      message:
        "Are you sure you want to delete your account? This will permanently remove your account and all associated data. This action cannot be undone.",
      confirmText: "Continue",
      cancelText: "Cancel",
      destructive: true,
    });
    if (!first) return;
    const second = await confirm({
      title: "Final Confirmation",
      message:
        "This will permanently delete your account, profile, and all your data. Are you absolutely sure?",
      confirmText: "Delete My Account",
      cancelText: "Cancel",
      destructive: true,
    });
    if (!second) return;
    const { data, error } = await api.functions.invoke("delete-account", {});
    const failure =
      (error as { message?: string } | null)?.message ??
      (data as { error?: string } | null)?.error;
    if (failure) {
      toast({
        title: `Failed to delete account: ${failure}`,
        variant: "destructive",
      });
      return;
    }
    toast({ title: "Account deleted successfully" });
    await forgetDeletedAccount(user?.email as string);
    await auth.logout();
  }

  if (!user) {
    return (
      <div className="flex min-h-[50vh] items-center justify-center">
        <Loader2 className="h-8 w-8 animate-spin" />
      </div>
    );
  }
  const initial = String(user.full_name || user.email || "?")
    .charAt(0)
    .toUpperCase();
  const memberSince = (user.created_date ?? user.created_at) as
    string | undefined;
  return (
    <div className="mx-auto max-w-3xl space-y-4 p-6">
      <div className="flex items-center gap-3">
        <BackButton onClick={() => navigateToPage("Index")} />
        <div>
          <h1 className="text-2xl font-bold">Profile Settings</h1>
          <p className="text-muted-foreground">Manage your account</p>
        </div>
      </div>
      <Card>
        <CardHeader>
          <CardTitle>Profile Picture</CardTitle>
        </CardHeader>
        <CardContent className="flex items-center gap-4">
          <div className="relative">
            {user.profile_image_url ? (
              <StorageImage
                src={String(user.profile_image_url)}
                alt=""
                className="h-20 w-20 rounded-full object-cover"
              />
            ) : (
              <div className="flex h-20 w-20 items-center justify-center rounded-full bg-violet-600 text-2xl text-white">
                {initial}
              </div>
            )}
            {isDesktopHost() && (
              <button
                type="button"
                aria-label="Upload photo"
                className="absolute bottom-0 right-0 rounded-full bg-slate-800 p-1"
                onClick={() => fileInput.current?.click()}
              >
                <Camera className="h-4 w-4 text-white" />
              </button>
            )}
            <input
              ref={fileInput}
              type="file"
              accept="image/*"
              hidden
              onChange={(e) =>
                e.target.files?.[0] && void upload(e.target.files[0])
              }
            />
          </div>
          {isDesktopHost() && (
            <p className="text-sm text-muted-foreground">
              Click the camera icon to upload a new photo
            </p>
          )}
        </CardContent>
      </Card>
      <Card>
        <CardHeader>
          <CardTitle>Profile Information</CardTitle>
        </CardHeader>
        <CardContent className="space-y-3">
          <div className="grid grid-cols-2 gap-3">
            <div>
              <Label htmlFor="firstName">First Name</Label>
              <Input
                id="firstName"
                placeholder="John"
                value={first}
                onChange={(e) => setFirst(e.target.value)}
              />
            </div>
            <div>
              <Label htmlFor="lastName">Last Name</Label>
              <Input
                id="lastName"
                placeholder="Doe"
                value={last}
                onChange={(e) => setLast(e.target.value)}
              />
            </div>
          </div>
          <div>
            <Label htmlFor="profileEmail">Email</Label>
            <Input
              id="profileEmail"
              value={String(user.email ?? "")}
              readOnly
            />
            <p className="text-xs text-muted-foreground">
              Email cannot be changed
            </p>
          </div>
          <div>
            <Label htmlFor="homeZone">Home Time Zone</Label>
            <select
              id="homeZone"
              className="h-9 w-full rounded-md border bg-transparent px-2"
              value={zone}
              onChange={(e) => setZone(e.target.value)}
            >
              <option value="">
                Use my computer's time zone ({computerTimeZone()})
              </option>
              {timeZoneChoices().map((z) => (
                <option key={z} value={z}>
                  {z}
                </option>
              ))}
            </select>
            <p className="text-xs text-muted-foreground">
              Used by the Quelvar hero's HOME clock so you can see your local
              time while on the road.
            </p>
          </div>
          <Button onClick={save} disabled={saving}>
            {saving && <Loader2 className="mr-2 h-4 w-4 animate-spin" />}Save
            Changes
          </Button>
        </CardContent>
      </Card>
      <ConnectedEmailCard isAdmin={user.role === "admin"} />
      <Card>
        <CardHeader>
          <CardTitle>Password & Security</CardTitle>
        </CardHeader>
        <CardContent className="space-y-3">
          <p className="text-sm">
            To reset your password, use the "Forgot Password" option on the
            login page.
          </p>
          <div className="flex gap-2">
            <Button variant="outline" onClick={() => auth.logout()}>
              Sign Out
            </Button>
            <Button variant="destructive" onClick={() => deleteAccount()}>
              Delete Account
            </Button>
          </div>
        </CardContent>
      </Card>
      <Card>
        <CardHeader>
          <CardTitle>Account Information</CardTitle>
        </CardHeader>
        <CardContent className="grid grid-cols-3 gap-2 text-sm">
          <div>
            <div className="text-muted-foreground">Role</div>
            <div>{String(user.role ?? "user")}</div>
          </div>
          <div>
            <div className="text-muted-foreground">Status</div>
            <div>{String(user.status || "Active")}</div>
          </div>
          <div>
            <div className="text-muted-foreground">Member Since</div>
            <div>
              {memberSince ? new Date(memberSince).toLocaleDateString() : "N/A"}
            </div>
          </div>
        </CardContent>
      </Card>
    </div>
  );
}
