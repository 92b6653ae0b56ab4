import { useState } from "react";
import { Loader2, Megaphone } from "lucide-react";
import {
  Button,
  Dialog,
  DialogContent,
  DialogDescription,
  DialogHeader,
  DialogTitle,
  Textarea,
  toast,
} from "../../kit";
import { createLogger } from "../../data/logger";
import { api } from "../../sync";
import type { TourPermission } from "../access";
import { broadcastRequest } from "../broadcast";

const log = createLogger("broadcast");
const MAX_CHARS = 200;

export function BroadcastButton({
  tour,
  date,
  permission,
  compact = false,
}: {
  tour: { id: string; name?: unknown };
  date: { id: string; name?: string | null; date?: string | null } | null;
  permission: TourPermission;
  compact?: boolean;
}) {
  const [open, setOpen] = useState(false);
  const [message, setMessage] = useState("");
  const [sending, setSending] = useState(false);
  if (permission !== "admin" || !tour.id) return null;

  const send = async () => {
    setSending(true);
    try {
      const { data, error } = await api.functions.invoke(
        "send-push",
        broadcastRequest(message, tour, date),
      );
      if (error) throw error;
      const answer = (data ?? {}) as { total?: number; note?: string };
      if (!answer.total)
        toast({
          title: answer.note || "No devices registered on this tour yet.",
        });
      else toast({ title: "Broadcast sent!" });
      setOpen(false);
    } catch (e) {
      log.error("failed", e);
      toast({
        variant: "destructive",
        title: (e as Error)?.message || "Failed to send broadcast",
      });
    } finally {
      setSending(false);
    }
  };

  return (
    <>
      <Button
        size="sm"
        variant="outline"
        title="Broadcast a message to everyone on the tour"
        onClick={() => {
          setMessage("");
          setOpen(true);
        }}
      >
        <Megaphone className="h-4 w-4" />
        {!compact && " Broadcast"}
      </Button>
      <Dialog open={open} onOpenChange={(o) => !sending && setOpen(o)}>
        <DialogContent>
          <DialogHeader>
            <DialogTitle>Broadcast to the tour</DialogTitle>
            <DialogDescription>
              Every crew member on the tour with the app installed will get a
              push notification. You won't get one yourself.
            </DialogDescription>
          </DialogHeader>
          <Textarea
            aria-label="Broadcast message"
            rows={3}
            maxLength={MAX_CHARS}
            placeholder="E.g. Sound check moved back 30 mins"
            value={message}
            onChange={(e) => setMessage(e.target.value.slice(0, MAX_CHARS))}
          />
          <p className="text-xs">
            {message.length}/{MAX_CHARS} characters
          </p>
          <div className="flex justify-end gap-2">
            <Button
              variant="outline"
              disabled={sending}
              onClick={() => setOpen(false)}
            >
              Cancel
            </Button>
            <Button disabled={sending} onClick={() => send()}>
              {sending && <Loader2 className="h-4 w-4 animate-spin" />}
              Send broadcast
            </Button>
          </div>
        </DialogContent>
      </Dialog>
    </>
  );
}
