import { useState } from "react";
import {
  Button,
  Dialog,
  DialogContent,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  Input,
  Label,
  RichTextEditor,
  allOrNone,
  toast,
  useOnce,
} from "../../kit";
import { createLogger, messageOf } from "../../data/logger";
import {
  deleteRow,
  insertRow,
  mailboxSender,
  sendThreadMessage,
} from "../data";
import { splitAddresses, threadCategory, type Row } from "../model";

const SEPARATORS = /[,;\n]/;
const log = createLogger("advance");

/** A free thread with a venue, outside the forms. */
export function NewThreadDialog({
  open,
  onOpenChange,
  tour,
  show,
  user,
  onCreated,
}: {
  open: boolean;
  onOpenChange: (o: boolean) => void;
  tour: Row;
  show: Row;
  user: { email?: string; name?: string; full_name?: string };
  onCreated: (r: {
    threadId: string;
    requestId: string;
    category: string;
    title: string;
  }) => void;
}) {
  const [name, setName] = useState("");
  const [to, setTo] = useState("");
  const [cc, setCc] = useState("");
  const [text, setText] = useState("");
  const toList = splitAddresses(to, SEPARATORS).valid;

  const create = async () => {
    const category = threadCategory(name);
    const now = new Date().toISOString();
    // Further To addresses are copied, never dropped: the thread records one recipient.
    const copies = [
      ...toList.slice(1),
      ...splitAddresses(cc, SEPARATORS).valid,
    ];
    try {
      // The request, the thread and the first message stand together: when a later step fails,
      // what the earlier ones made is taken back, so pressing again makes exactly one of each.
      const { request, thread } = await allOrNone(
        async (step) => {
          const requestId = crypto.randomUUID();
          const threadId = crypto.randomUUID();
          const request = await step(
            async () => {
              try {
                return await insertRow("advance_requests", {
                  id: requestId,
                  tour_id: tour.id,
                  venue_id: show.id,
                  venue_name: show.name ?? "",
                  show_date: show.date ?? "",
                  category,
                  recipient_email: toList[0],
                  cc_emails: copies.length ? JSON.stringify(copies) : null,
                  status: "sent",
                  sent_at: now,
                  token: crypto.randomUUID(),
                  created_at: now,
                  updated_at: now,
                });
              } catch (e) {
                throw new Error(`Failed to create request: ${messageOf(e)}`);
              }
            },
            () => deleteRow("advance_requests", requestId),
          );
          const thread = await step(
            async () => {
              try {
                return await insertRow("advance_email_threads", {
                  id: threadId,
                  tour_id: tour.id,
                  venue_id: show.id,
                  advance_request_id: request.id,
                  category,
                  title: name.trim(),
                  subject: `${name.trim()} - ${String(show.name || "Show")}`,
                  recipient_email: toList[0],
                  created_at: now,
                  updated_at: now,
                });
              } catch (e) {
                throw new Error(`Failed to create thread: ${messageOf(e)}`);
              }
            },
            () => deleteRow("advance_email_threads", threadId),
          );
          try {
            await sendThreadMessage(
              {
                thread_id: thread.id,
                recipient_email: toList[0],
                cc_emails: copies,
                subject: String(thread.subject ?? ""),
                message_body: text.replace(/<[^>]*>/g, "").trim()
                  ? text
                  : `<p>Hello,</p><p>Starting a new thread for ${name.trim()}.</p>`,
                attachments: [],
                advance_request_id: request.id,
                tour_id: String(tour.id),
                venue_id: String(show.id),
                category,
              },
              await mailboxSender(),
              user,
            );
          } catch (e) {
            throw new Error(messageOf(e) || "Send failed");
          }
          return { request, thread };
        },
        (e) => log.warn("taking back a half-made thread failed:", e),
      );
      toast({
        title: "Thread created",
        description: `"${name.trim()}" sent to ${toList[0]}`,
      });
      onCreated({
        threadId: thread.id,
        requestId: request.id,
        category,
        title: name.trim(),
      });
      setName("");
      setTo("");
      setCc("");
      setText("");
      onOpenChange(false);
    } catch (e) {
      toast({
        title: "Could not create thread",
        description: messageOf(e),
        variant: "destructive",
      });
    }
  };
  const sending = useOnce(create);
  const ready = name.trim() && toList.length > 0 && !sending.busy;

  return (
    <Dialog open={open} onOpenChange={(o) => !sending.busy && onOpenChange(o)}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>New thread · {String(show.name ?? "")}</DialogTitle>
        </DialogHeader>
        <div className="space-y-3">
          <div>
            <Label htmlFor="thread-name">Thread name</Label>
            <Input
              id="thread-name"
              maxLength={60}
              placeholder="e.g. Band Logistics"
              value={name}
              onChange={(e) => setName(e.target.value)}
            />
          </div>
          <div>
            <Label htmlFor="thread-to">To</Label>
            <Input
              id="thread-to"
              placeholder="one or more email addresses, comma-separated"
              value={to}
              onChange={(e) => setTo(e.target.value)}
            />
          </div>
          <div>
            <Label htmlFor="thread-cc">CC (optional)</Label>
            <Input
              id="thread-cc"
              placeholder="comma-separated"
              value={cc}
              onChange={(e) => setCc(e.target.value)}
            />
          </div>
          <div>
            <Label>First message (optional)</Label>
            <RichTextEditor
              value={text}
              onChange={setText}
              placeholder="Type your opening message…"
            />
          </div>
        </div>
        <DialogFooter>
          <Button disabled={!ready} onClick={() => sending.run()}>
            {sending.busy ? "Sending…" : "Create & send"}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
