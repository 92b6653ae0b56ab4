import {
  Bus,
  Camera,
  Car,
  Clock,
  DoorOpen,
  Guitar,
  Handshake,
  MapPinOff,
  Mic,
  Music,
  Navigation,
  PackageCheck,
  Plane,
  Ship,
  Speaker,
  Star,
  Sun,
  Train,
  Truck,
  Tv,
  Users,
  Utensils,
  type LucideIcon,
} from "lucide-react";
import {
  familyColours,
  getItemTypeConfig,
  TRAVEL_SUB_TYPES,
  travelSubType,
  type Row,
} from "../vocabulary";

const ICONS: Record<string, LucideIcon> = {
  Bus,
  Camera,
  Car,
  Clock,
  DoorOpen,
  Guitar,
  Handshake,
  MapPinOff,
  Mic,
  Music,
  Navigation,
  PackageCheck,
  Plane,
  Ship,
  Speaker,
  Star,
  Sun,
  Train,
  Truck,
  Tv,
  Users,
  Utensils,
};

export function NamedIcon({
  name,
  className = "h-4 w-4",
}: {
  name: string;
  className?: string;
}) {
  const Icon = ICONS[name] ?? Clock;
  return <Icon className={className} aria-hidden />;
}

/** The type badge of a schedule item: icon (the travel sub-type's when known) and label. */
export function TypeBadge({
  item,
  showLabel = true,
}: {
  item: Row;
  showLabel?: boolean;
}) {
  const type = getItemTypeConfig(item.item_type);
  const sub =
    type.key === "travel"
      ? TRAVEL_SUB_TYPES.find((t) => t.key === travelSubType(item))
      : undefined;
  const c = familyColours(type.colour);
  return (
    <span
      className="inline-flex items-center gap-1 rounded px-1.5 py-0.5 text-xs"
      style={{ background: c.light, color: c.text }}
    >
      <NamedIcon name={sub?.icon ?? type.icon} className="h-3 w-3" />
      {showLabel && type.label}
    </span>
  );
}

/** A label on the light shade of its colour family, in the family's text shade. */
export function FamilyBadge({
  label,
  colour,
  testId,
}: {
  label: string;
  /** The colour family, e.g. "yellow". */
  colour: string;
  testId?: string;
}) {
  const c = familyColours(colour);
  return (
    <span
      data-testid={testId}
      className="inline-flex items-center rounded px-1.5 py-0.5 text-xs font-medium"
      style={{ background: c.light, color: c.text }}
    >
      {label}
    </span>
  );
}
