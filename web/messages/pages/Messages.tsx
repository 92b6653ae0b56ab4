import { Loader2, MessageCircle, Plus } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import { useNavigate } from "react-router";
import {
  BackButton,
  Badge,
  Button,
  Card,
  CardContent,
  CardHeader,
  CardTitle,
  cn,
  Input,
  Label,
  Textarea,
  toast,
  useOnceSubmit,
} from "../../kit";
import { messageOf } from "../../data/logger";
import { auth, type CurrentUser } from "../../identity";
import {
  createdDateOf,
  listUserMessages,
  onMessagesRefreshed,
  readOnOpen,
  sendToSupport,
  setStatus,
  type Message,
} from "../messageData";

const localDate = (iso: string) =>
  iso ? new Date(iso).toLocaleDateString() : "";
const localDateTime = (iso: string) =>
  iso ? new Date(iso).toLocaleString() : "";

/** A user's conversation with support: their messages, the answers, and a form for a new one. */
export default function Messages() {
  const navigate = useNavigate();
  const [user, setUser] = useState<CurrentUser | null>(null);
  const [messages, setMessages] = useState<Message[]>([]);
  const [loading, setLoading] = useState(true);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [composing, setComposing] = useState(false);
  const [subject, setSubject] = useState("");
  const [body, setBody] = useState("");
  const [sending, setSending] = useState(false);

  const refresh = useCallback(async (email: string) => {
    setMessages(await listUserMessages(email));
    setLoading(false);
  }, []);

  useEffect(() => {
    // Listening starts before the first read: the backend's newer copy (an answer) that the
    // read fetches in the background may land before the page has drawn the user.
    let email: string | null = null;
    const stop = onMessagesRefreshed(() => {
      if (email) void refresh(email);
    });
    void auth
      .me()
      .then((u) => {
        if (!u?.email) throw new Error("Not authenticated");
        email = String(u.email);
        setUser(u);
        return refresh(email);
      })
      .catch(() => navigate("/landing"));
    return stop;
  }, [navigate, refresh]);

  const selected = messages.find((m) => String(m.id) === selectedId) ?? null;

  async function open(m: Message) {
    setSelectedId(String(m.id));
    setComposing(false);
    if (user && readOnOpen(m, String(user.email))) {
      await setStatus(String(m.id), "read").catch(() => undefined);
      await refresh(String(user.email));
    }
  }

  async function send() {
    if (!user || !subject.trim() || !body.trim()) return;
    setSending(true);
    try {
      await sendToSupport(user, subject, body);
      await refresh(String(user.email));
      setComposing(false);
      setSubject("");
      setBody("");
    } catch (e) {
      // The form stays as it was; what failed is said.
      toast({
        title: "Could not send the message",
        description: messageOf(e),
        variant: "destructive",
      });
    } finally {
      setSending(false);
    }
  }
  // Enter pressed twice or a double click sends one message.
  const sendOnce = useOnceSubmit(send);

  return (
    <div className="mx-auto max-w-6xl space-y-4 p-6">
      <div className="flex items-center gap-3">
        <BackButton onClick={() => navigate("/")} />
        <div className="flex-1">
          <h1 className="text-2xl font-bold">Messages</h1>
          <p className="text-muted-foreground">
            Your conversation with support
          </p>
        </div>
        <Button onClick={() => setComposing(true)}>
          <Plus className="mr-1 h-4 w-4" />
          New Message
        </Button>
      </div>
      <div className="grid gap-4 md:grid-cols-[1fr_2fr]">
        <Card>
          <CardHeader>
            <CardTitle>Your Messages ({messages.length})</CardTitle>
          </CardHeader>
          <CardContent className="space-y-2">
            {loading ? (
              <Loader2 className="mx-auto h-6 w-6 animate-spin" />
            ) : messages.length === 0 ? (
              <div className="space-y-2 text-center">
                <p className="text-muted-foreground">No messages yet</p>
                <Button variant="outline" onClick={() => setComposing(true)}>
                  Send your first message
                </Button>
              </div>
            ) : (
              messages.map((m) => (
                <button
                  key={String(m.id)}
                  type="button"
                  data-testid="message-entry"
                  onClick={() => void open(m)}
                  className={cn(
                    "w-full rounded border p-2 text-left",
                    String(m.id) === selectedId && "border-primary bg-muted",
                  )}
                >
                  <div className="flex items-center gap-2 font-medium">
                    <span className="flex-1 truncate">
                      {String(m.subject ?? "")}
                    </span>
                    {/* New to its reader only: the user's own message waits for the administrators. */}
                    {readOnOpen(m, String(user?.email ?? "")) && (
                      <Badge>New</Badge>
                    )}
                  </div>
                  <p className="truncate text-sm text-muted-foreground">
                    {String(m.body ?? "")}
                  </p>
                  <p className="text-xs text-muted-foreground">
                    {localDate(createdDateOf(m))}
                    {m.admin_reply ? " · Replied" : ""}
                  </p>
                </button>
              ))
            )}
          </CardContent>
        </Card>
        <Card>
          <CardContent className="pt-6">
            {composing ? (
              <form onSubmit={sendOnce.onSubmit} className="space-y-3">
                <h2 className="text-lg font-semibold">
                  New Message to Support
                </h2>
                <div>
                  <Label htmlFor="message-subject">Subject</Label>
                  <Input
                    id="message-subject"
                    required
                    placeholder="What's this about?"
                    value={subject}
                    onChange={(e) => setSubject(e.target.value)}
                  />
                </div>
                <div>
                  <Label htmlFor="message-body">Message</Label>
                  <Textarea
                    id="message-body"
                    required
                    rows={8}
                    placeholder="Describe your question or issue..."
                    value={body}
                    onChange={(e) => setBody(e.target.value)}
                  />
                </div>
                <div className="flex justify-end gap-2">
                  <Button
                    type="button"
                    variant="outline"
                    onClick={() => setComposing(false)}
                  >
                    Cancel
                  </Button>
                  <Button type="submit" disabled={sending}>
                    {sending ? "Sending..." : "Send Message"}
                  </Button>
                </div>
              </form>
            ) : selected ? (
              <div className="space-y-3">
                <h2 className="text-lg font-semibold">
                  {String(selected.subject ?? "")}
                </h2>
                <p className="text-sm text-muted-foreground">
                  From:{" "}
                  {String(selected.sender_name || selected.sender_email || "")}{" "}
                  • {localDateTime(createdDateOf(selected))}
                </p>
                <p className="whitespace-pre-wrap">
                  {String(selected.body ?? "")}
                </p>
                {selected.admin_reply ? (
                  <div
                    className="rounded border border-primary/40 bg-muted p-3"
                    data-testid="support-reply"
                  >
                    <p className="font-semibold">Support Reply</p>
                    <p className="text-xs text-muted-foreground">
                      {localDateTime(String(selected.replied_at ?? ""))}
                    </p>
                    <p className="whitespace-pre-wrap">
                      {String(selected.admin_reply)}
                    </p>
                  </div>
                ) : (
                  <p className="text-muted-foreground">
                    Waiting for support reply...
                  </p>
                )}
              </div>
            ) : (
              <div className="flex flex-col items-center gap-2 py-10 text-muted-foreground">
                <MessageCircle className="h-8 w-8" />
                Select a message to view
              </div>
            )}
          </CardContent>
        </Card>
      </div>
    </div>
  );
}
