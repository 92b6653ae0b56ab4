import { getVehicleMeta } from "./fleet";

/** The icon of a vehicle kind. */
export function VehicleIcon({
  kind,
  className = "h-4 w-4 shrink-0",
}: {
  kind: unknown;
  className?: string;
}) {
  const { icon: Icon } = getVehicleMeta(kind);
  return <Icon aria-hidden className={className} />;
}
