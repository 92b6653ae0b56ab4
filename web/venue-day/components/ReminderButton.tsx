import { useCallback, useEffect, useState } from "react";
import { Bell, Check } from "lucide-react";
import {
  Button,
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuLabel,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from "../../kit";
import { cancelReminder, getReminder, scheduleReminder } from "../../tours";
import type { Row } from "../vocabulary";

export const REMINDER_OFFSETS: ReadonlyArray<[number, string]> = [
  [5, "5 min before"],
  [15, "15 min before"],
  [30, "30 min before"],
  [60, "1 hour before"],
  [120, "2 hours before"],
];

const REFUSALS: Record<string, string> = {
  no_permission:
    "Please allow notifications in system settings to set reminders.",
  in_past: "That reminder time has already passed.",
};

/** The bell of a schedule row: a notification some minutes before the item starts. */
export function ReminderButton({
  item,
  showDate,
  tourName,
  venueName,
}: {
  item: Row;
  showDate: string;
  tourName?: string | null;
  venueName?: string | null;
}) {
  const [open, setOpen] = useState(false);
  const [armed, setArmed] = useState(false);
  const [busy, setBusy] = useState(false);
  const [minutes, setMinutes] = useState<number | null>(null);
  const read = useCallback(
    () => setMinutes(getReminder(item.id)?.minutesBefore ?? null),
    [item.id],
  );
  useEffect(read, [read, open]);

  const choose = async (minutesBefore: number) => {
    setBusy(true);
    try {
      const offset = String(item.date_offset ?? "day_of");
      const result = await scheduleReminder({
        itemId: item.id,
        itemTitle: String(item.title ?? ""),
        showDate,
        startTime: String(item.start_time ?? ""),
        dateOffset: (["day_before", "day_after"].includes(offset)
          ? offset
          : "day_of") as "day_before" | "day_of" | "day_after",
        minutesBefore,
        tourName,
        venueName,
      });
      if (result.ok) setMinutes(minutesBefore);
      else
        window.alert(
          REFUSALS[result.reason] ?? "Couldn't schedule the reminder.",
        );
    } finally {
      setBusy(false);
    }
  };
  const cancel = () => {
    cancelReminder(item.id);
    setMinutes(null);
  };
  const bell = (
    <Bell
      className={`h-4 w-4 ${minutes !== null ? "fill-orange-500 text-orange-500" : ""}`}
    />
  );
  const title =
    minutes !== null ? `Reminder set: ${minutes} min before` : "Set reminder";
  // A schedule shows a bell on every row and a date switch draws them all anew: until its menu
  // is first asked for, a bell is a plain button, not a whole menu.
  if (!armed)
    return (
      <Button
        size="icon"
        variant="ghost"
        disabled={busy}
        title={title}
        aria-haspopup="menu"
        aria-expanded={false}
        onClick={() => {
          setArmed(true);
          setOpen(true);
        }}
      >
        {bell}
      </Button>
    );
  return (
    <DropdownMenu open={open} onOpenChange={setOpen}>
      <DropdownMenuTrigger asChild>
        <Button size="icon" variant="ghost" disabled={busy} title={title}>
          {bell}
        </Button>
      </DropdownMenuTrigger>
      <DropdownMenuContent align="end">
        <DropdownMenuLabel>Remind me</DropdownMenuLabel>
        {REMINDER_OFFSETS.map(([value, label]) => (
          <DropdownMenuItem key={value} onSelect={() => void choose(value)}>
            {label}
            {minutes === value && <Check className="ml-auto h-4 w-4" />}
          </DropdownMenuItem>
        ))}
        {minutes !== null && (
          <>
            <DropdownMenuSeparator />
            <DropdownMenuItem onSelect={cancel}>
              Cancel reminder
            </DropdownMenuItem>
          </>
        )}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
