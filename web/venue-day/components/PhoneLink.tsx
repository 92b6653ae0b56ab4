import { useState } from "react";
import { normalisePhoneForMessaging } from "../phone";

/** A phone number with a menu: call, SMS and (when it normalises) a WhatsApp message. */
export function PhoneLink({
  phone,
  defaultCountryCode = "44",
}: {
  phone?: string | null;
  defaultCountryCode?: string;
}) {
  const [open, setOpen] = useState(false);
  const trimmed = (phone ?? "").trim();
  if (!trimmed) return null;
  const digits = normalisePhoneForMessaging(trimmed, defaultCountryCode);
  return (
    <span className="relative block">
      <button
        type="button"
        title={trimmed}
        className="underline"
        onClick={() => setOpen(!open)}
      >
        {trimmed}
      </button>
      {open && (
        <span
          role="menu"
          className="absolute z-10 flex flex-col rounded border bg-popover p-1 text-popover-foreground shadow"
        >
          <a role="menuitem" href={`tel:${trimmed}`}>
            Call
          </a>
          <a role="menuitem" href={`sms:${trimmed}`}>
            Send SMS
          </a>
          {digits && (
            <a
              role="menuitem"
              href={`https://wa.me/${digits}`}
              target="_blank"
              rel="noreferrer"
            >
              WhatsApp message
            </a>
          )}
        </span>
      )}
    </span>
  );
}
