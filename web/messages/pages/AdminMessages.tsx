import { format } from "date-fns";
import { Archive, Loader2, Mail, MailOpen } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import { useNavigate } from "react-router";
import {
  BackButton,
  Button,
  Card,
  CardContent,
  cn,
  Label,
  Select,
  SelectContent,
  SelectItem,
  SelectTrigger,
  SelectValue,
  Textarea,
  toast,
} from "../../kit";
import { auth, isSuperAdminAsync, type CurrentUser } from "../../identity";
import {
  ADMIN_INBOX,
  createdDateOf,
  listInbox,
  onMessagesRefreshed,
  readOnOpen,
  replyToMessage,
  setStatus,
  type Message,
} from "../messageData";

const when = (iso: unknown, pattern: string) => {
  const d = new Date(String(iso ?? ""));
  return Number.isNaN(d.getTime()) ? "" : format(d, pattern);
};

const FILTERS = [
  ["all", "All Messages"],
  ["unread", "Unread"],
  ["read", "Read"],
  ["archived", "Archived"],
] as const;

function StatusIcon({ status }: { status: unknown }) {
  if (status === "archived")
    return <Archive className="h-4 w-4" aria-label="archived" />;
  if (status === "read")
    return <MailOpen className="h-4 w-4" aria-label="read" />;
  return <Mail className="h-4 w-4 text-primary" aria-label="unread" />;
}

/** The administrators' inbox: read, archive and answer the users' messages. */
export default function AdminMessages() {
  const navigate = useNavigate();
  const [user, setUser] = useState<CurrentUser | null>(null);
  const [allowed, setAllowed] = useState<boolean | null>(null);
  const [inbox, setInbox] = useState<Message[] | null>(null);
  const [filter, setFilter] = useState<string>("all");
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [reply, setReply] = useState("");
  const [sending, setSending] = useState(false);

  const refresh = useCallback(async () => setInbox(await listInbox()), []);

  useEffect(() => {
    // Listening starts before the first read, whose background fetch may land first.
    let admin = false;
    const stop = onMessagesRefreshed(() => {
      if (admin) void refresh();
    });
    void (async () => {
      try {
        const u = await auth.me();
        setUser(u);
        admin =
          u?.role === "admin" ||
          (await isSuperAdminAsync(String(u?.email ?? "")));
        setAllowed(admin);
        if (admin) await refresh();
      } catch {
        setAllowed(false);
      }
    })();
    return stop;
  }, [refresh]);

  if (allowed === null || (allowed && inbox === null) || (!user && allowed)) {
    return (
      <div className="flex min-h-[50vh] items-center justify-center">
        <Loader2 className="h-8 w-8 animate-spin" />
      </div>
    );
  }
  if (!allowed) {
    return (
      <div className="flex min-h-[50vh] flex-col items-center justify-center gap-3">
        <h1 className="text-2xl font-bold">Access Denied</h1>
        <Button onClick={() => navigate("/tours")}>Back to Tours</Button>
      </div>
    );
  }

  const messages = inbox ?? [];
  const unread = messages.filter((m) => m.status === "unread").length;
  const shown =
    filter === "all" ? messages : messages.filter((m) => m.status === filter);
  const selected = messages.find((m) => String(m.id) === selectedId) ?? null;

  async function open(m: Message) {
    setSelectedId(String(m.id));
    if (readOnOpen(m, ADMIN_INBOX)) {
      await setStatus(String(m.id), "read").catch(() => undefined);
      await refresh();
    }
  }

  async function archive(m: Message) {
    try {
      await setStatus(String(m.id), "archived");
      await refresh();
    } catch {
      /* the page stays as it was */
    }
  }

  async function sendReply(m: Message) {
    setSending(true);
    try {
      const { emailError } = await replyToMessage(m, reply);
      if (emailError)
        toast({
          title: "Reply saved, but the email could not be sent",
          variant: "destructive",
        });
      await refresh();
      setReply("");
    } catch {
      /* the reply text stays */
    } finally {
      setSending(false);
    }
  }

  return (
    <div className="mx-auto max-w-6xl space-y-4 p-6">
      <div className="flex items-center gap-3">
        <BackButton onClick={() => navigate("/user-management")} />
        <div className="flex-1">
          <h1 className="text-2xl font-bold">Messages</h1>
          <p className="text-muted-foreground" data-testid="unread-line">
            {unread > 0
              ? `${unread} unread message${unread > 1 ? "s" : ""}`
              : "No unread messages"}
          </p>
        </div>
        <Select value={filter} onValueChange={setFilter}>
          <SelectTrigger className="w-44" aria-label="Status filter">
            <SelectValue />
          </SelectTrigger>
          <SelectContent>
            {FILTERS.map(([value, label]) => (
              <SelectItem key={value} value={value}>
                {label}
              </SelectItem>
            ))}
          </SelectContent>
        </Select>
      </div>
      <div className="grid gap-4 md:grid-cols-[1fr_2fr]">
        <Card>
          <CardContent className="space-y-2 pt-6">
            {shown.length === 0 ? (
              <p className="text-center text-muted-foreground">No messages</p>
            ) : (
              shown.map((m) => (
                <button
                  key={String(m.id)}
                  type="button"
                  data-testid="inbox-entry"
                  onClick={() => void open(m)}
                  className={cn(
                    "w-full rounded border p-2 text-left",
                    String(m.id) === selectedId && "border-primary bg-muted",
                  )}
                >
                  <div className="flex items-center gap-2">
                    <StatusIcon status={m.status} />
                    <span className="flex-1 truncate font-medium">
                      {String(m.sender_name || m.sender_email || "")}
                    </span>
                    <span className="text-xs text-muted-foreground">
                      {when(createdDateOf(m), "MMM d")}
                    </span>
                  </div>
                  <p className="truncate text-sm">{String(m.subject ?? "")}</p>
                  <p className="truncate text-xs text-muted-foreground">
                    {String(m.body ?? "")}
                  </p>
                </button>
              ))
            )}
          </CardContent>
        </Card>
        <Card>
          <CardContent className="space-y-3 pt-6">
            {selected ? (
              <>
                <div className="flex items-start gap-2">
                  <div className="flex-1">
                    <h2 className="text-lg font-semibold">
                      {String(selected.subject ?? "")}
                    </h2>
                    <p className="text-sm text-muted-foreground">
                      From:{" "}
                      {String(
                        selected.sender_name || selected.sender_email || "",
                      )}{" "}
                      ({String(selected.sender_email ?? "")})
                    </p>
                    <p className="text-xs text-muted-foreground">
                      {when(createdDateOf(selected), "MMMM d, yyyy h:mm a")}
                    </p>
                  </div>
                  {selected.status !== "archived" && (
                    <Button
                      variant="outline"
                      size="sm"
                      onClick={() => archive(selected)}
                    >
                      <Archive className="mr-1 h-4 w-4" />
                      Archive
                    </Button>
                  )}
                </div>
                <p className="whitespace-pre-wrap">
                  {String(selected.body ?? "")}
                </p>
                {selected.admin_reply ? (
                  <div
                    className="rounded bg-muted p-3"
                    data-testid="earlier-reply"
                  >
                    <p className="text-sm font-semibold">
                      Your reply ({when(selected.replied_at, "MMM d, h:mm a")}):
                    </p>
                    <p className="whitespace-pre-wrap">
                      {String(selected.admin_reply)}
                    </p>
                  </div>
                ) : null}
                <div className="space-y-2">
                  <Label htmlFor="admin-reply">Reply:</Label>
                  <Textarea
                    id="admin-reply"
                    placeholder="Type your reply..."
                    value={reply}
                    onChange={(e) => setReply(e.target.value)}
                  />
                  <Button
                    disabled={!reply.trim() || sending}
                    onClick={() => sendReply(selected)}
                  >
                    Send Reply
                  </Button>
                </div>
              </>
            ) : (
              <p className="py-10 text-center text-muted-foreground">
                Select a message to view
              </p>
            )}
          </CardContent>
        </Card>
      </div>
    </div>
  );
}
