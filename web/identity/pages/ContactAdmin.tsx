import { ArrowLeft, Loader2 } from "lucide-react";
import { useEffect, useState } from "react";
import {
  Button,
  Card,
  CardContent,
  CardDescription,
  CardHeader,
  CardTitle,
  Input,
  Label,
  navigateToPage,
  Textarea,
  toast,
  useOnceSubmit,
} from "../../kit";
import { messageOf } from "../../data/logger";
import { api } from "../../sync";
import { auth, type CurrentUser } from "../auth";
import { adminNotificationEmail, webAppBaseUrl } from "../settings";

/** A form for users without artist assignments to write to the administrators. */
export default function ContactAdmin() {
  const [user, setUser] = useState<CurrentUser | null>(null);
  const [subject, setSubject] = useState("");
  const [body, setBody] = useState("");
  const [sending, setSending] = useState(false);
  const [sent, setSent] = useState(false);

  useEffect(() => {
    void auth
      .me()
      .then(setUser)
      .catch(() => setUser(null));
  }, []);

  async function send() {
    if (!user) return;
    setSending(true);
    try {
      const email = String(user.email ?? "");
      const name = String(user.full_name || email);
      await api.entities.Message.create({
        sender_email: email,
        sender_name: name,
        recipient_email: "admin",
        subject,
        body,
        status: "unread",
      });
      const core = api.integrations.Core as unknown as {
        SendEmail(a: Record<string, unknown>): Promise<unknown>;
      };
      await core.SendEmail({
        to: adminNotificationEmail(),
        subject: `New Message from ${name}: ${subject}`,
        body: `You have received a new message:\n\nFrom: ${name} (${email})\nSubject: ${subject}\n\nMessage:\n${body}\n\n---\nView in app: ${webAppBaseUrl()}`,
      });
      setSent(true);
      setSubject("");
      setBody("");
    } catch (e) {
      // The form stays filled and enabled; what failed is said.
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

  if (!user) {
    return (
      <div className="flex min-h-[50vh] items-center justify-center">
        <Loader2 className="h-8 w-8 animate-spin" />
      </div>
    );
  }
  return (
    <div className="mx-auto max-w-2xl space-y-4 p-6">
      <Button
        variant="ghost"
        aria-label="Back"
        onClick={() => navigateToPage("Tours")}
      >
        <ArrowLeft className="mr-1 h-4 w-4" />
      </Button>
      <h1 className="text-2xl font-bold">Contact Admin</h1>
      <p className="text-muted-foreground">
        Send a message to the administrator
      </p>
      <Card>
        <CardHeader>
          <CardTitle>{sent ? "Message Sent!" : "Send a Message"}</CardTitle>
          {!sent && (
            <CardDescription>
              We'll get back to you as soon as possible
            </CardDescription>
          )}
        </CardHeader>
        <CardContent>
          {sent ? (
            <div className="space-y-3">
              <p>
                Your message has been sent to the admin. You'll receive a
                response via email.
              </p>
              <div className="flex gap-2">
                <Button onClick={() => setSent(false)}>
                  Send Another Message
                </Button>
                <Button
                  variant="outline"
                  onClick={() => navigateToPage("Tours")}
                >
                  Back to Tours
                </Button>
              </div>
            </div>
          ) : (
            <form onSubmit={sendOnce.onSubmit} className="space-y-3">
              <div>
                <Label htmlFor="from">From</Label>
                <Input
                  id="from"
                  readOnly
                  value={String(user.full_name || user.email || "")}
                />
              </div>
              <div>
                <Label htmlFor="subject">Subject *</Label>
                <Input
                  id="subject"
                  required
                  placeholder="What's this about?"
                  value={subject}
                  disabled={sending}
                  onChange={(e) => setSubject(e.target.value)}
                />
              </div>
              <div>
                <Label htmlFor="message">Message *</Label>
                <Textarea
                  id="message"
                  required
                  placeholder="Type your message here..."
                  value={body}
                  disabled={sending}
                  onChange={(e) => setBody(e.target.value)}
                />
              </div>
              <Button type="submit" disabled={sending}>
                {sending && <Loader2 className="mr-2 h-4 w-4 animate-spin" />}
                Send Message
              </Button>
            </form>
          )}
        </CardContent>
      </Card>
    </div>
  );
}
