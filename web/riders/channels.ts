// Channel-list rules: the default channels each catalogue item proposes, the candidates a plot
// offers for syncing, and numbering.
import type { PlotObject } from "./stagePlot/plotModel";

const KIT = [
  "Kick In",
  "Kick Out",
  "Snare Top",
  "Snare Bottom",
  "Hats",
  "Tom 1",
  "Tom 2",
  "Tom 3",
  "OH L",
  "OH R",
];
const NONE: string[] = [];

export const DEFAULT_CHANNEL_NAMES: Readonly<
  Record<string, readonly string[]>
> = {
  "drumkit-1": KIT,
  "drumkit-2": KIT,
  "snare-drum": ["Snare Top", "Snare Btm"],
  "floor-tom-1": ["Floor Tom 1"],
  "floor-tom-2": ["Floor Tom 2"],
  "aguilar-4x10": ["Bass"],
  "bass-1x15": ["Bass"],
  "bass-4x10": ["Bass"],
  "bass-head": ["Bass DI"],
  "guitar-combo": ["Guitar"],
  "guitar-full-stack": ["Guitar"],
  "guitar-half-stack": ["Guitar"],
  laptop: ["Laptop L", "Laptop R"],
  sampler: ["Sampler L", "Sampler R"],
  "spd-sx": ["SPD L", "SPD R"],
  "acoustic-guitar": ["Acoustic Guitar"],
  banjo: ["Banjo"],
  "double-bass": ["Double Bass Mic", "Double Bass DI"],
  "electric-bass": ["Bass DI"],
  "electric-guitar-1": ["Guitar 1"],
  "electric-guitar-2": ["Guitar 2"],
  saxophone: ["Sax"],
  trombone: ["Trombone"],
  trumpet: ["Trumpet"],
  "fender-rhodes": ["Rhodes L", "Rhodes R"],
  "keyboard-1": ["Keys L", "Keys R"],
  "synth-1": ["Synth L", "Synth R"],
  wurlitzer: ["Wurli"],
  "mic-on-boom-stand": ["Vocal"],
  "mic-on-straight-stand": ["Vocal"],
  "wireless-vocal": ["Vocal"],
  "mono-di-box": ["DI"],
  "stereo-di-box": ["DI L", "DI R"],
  bongos: ["Bongo Hi", "Bongo Lo"],
  timbales: ["Timbale Hi", "Timbale Lo"],
  "percussion-table": ["Perc L", "Perc R"],
  harp: ["Harp"],
  violin: ["Violin"],
  ...Object.fromEntries(
    [
      "guitar-pedal-board",
      "multi-fx-pedal",
      "keyboard-stand",
      "two-tier-stand",
      "hardwired-iem",
      "pair-monitor",
      "single-monitor",
      "wireless-iem",
      "2-way-110v",
      "2-way-240v",
      "4-way-110v",
      "4-way-240v",
      "8-way-110v",
      "8-way-240v",
      "carpeted-riser",
      "carpeted-riser-2",
      "non-carpeted-riser",
      "non-carpeted-riser-2",
      "flight-case",
      "mini-mixer",
    ].map((id) => [id, NONE]),
  ),
};

export const STAND_LABELS: Record<string, string> = {
  short: "Short",
  boom: "Boom",
  floor: "Floor",
  clip_on: "Clip On",
  none: "None",
};

export interface SyncCandidate {
  objectId: string;
  label: string;
  names: string[];
}

/** The plot's objects that would produce channels and have none linked yet, in plot order. */
export function syncCandidates(
  objects: readonly PlotObject[],
  channels: readonly Record<string, unknown>[],
  catalogueLabels: ReadonlyMap<string, string>,
): SyncCandidate[] {
  const linked = new Set(
    channels.map((c) => c.linked_plot_object_id).filter(Boolean),
  );
  const out: SyncCandidate[] = [];
  for (const o of objects) {
    if (o.type === "text" || o.type === "shape" || linked.has(o.id)) continue;
    const catalogueLabel = o.iconId ? catalogueLabels.get(o.iconId) : undefined;
    const label = o.label?.trim() || catalogueLabel || "Icon";
    const defaults = o.iconId ? DEFAULT_CHANNEL_NAMES[o.iconId] : undefined;
    const names = defaults
      ? [...defaults]
      : [o.label?.trim() || catalogueLabel || "Channel"];
    if (names.length) out.push({ objectId: o.id, label, names });
  }
  return out;
}

/** One above the highest channel number (1 for none). */
export function nextChannelNumber(
  channels: readonly Record<string, unknown>[],
): number {
  return (
    channels.reduce((m, c) => Math.max(m, Number(c.channel_number) || 0), 0) + 1
  );
}

/** The channels whose number differs from their position (from 1) in the new order. */
export function renumber<T extends { id: string; channel_number?: unknown }>(
  ordered: readonly T[],
): { id: string; channel_number: number }[] {
  return ordered
    .map((c, i) => ({
      id: c.id,
      channel_number: i + 1,
      was: Number(c.channel_number),
    }))
    .filter((c) => c.was !== c.channel_number)
    .map(({ id, channel_number }) => ({ id, channel_number }));
}

type ChannelLike = Record<string, unknown>;

/** The order of the channel list: by channel number. */
export const byChannelNumber = (a: ChannelLike, b: ChannelLike) =>
  (Number(a.channel_number) || 0) - (Number(b.channel_number) || 0);

/** The confirmation text for removed icons with linked channels. */
export function linkedChannelsMessage(
  icons: number,
  channels: readonly ChannelLike[],
): string {
  // Named as the channel list shows them: by channel number, whatever order they were read in.
  const names = [...channels]
    .sort(byChannelNumber)
    .slice(0, 3)
    .map((c) => String(c.source_name || `Ch ${c.channel_number}`));
  return (
    `You removed ${icons} ${icons === 1 ? "icon" : "icons"}${icons === 1 ? " that has" : " that have"}` +
    ` ${channels.length} linked ${channels.length === 1 ? "channel" : "channels"}` +
    ` (${names.join(", ")}${channels.length > 3 ? "…" : ""}). Also remove the linked ${channels.length === 1 ? "channel" : "channels"}?`
  );
}
