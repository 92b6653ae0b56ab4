// Shared by the browser and desktop suites: how an emoji label renders in a page.

/** The emoji the front end uses as labels ("⏳ Potential", "💡 AI will analyze…"). */
export const LABEL_EMOJI = ["⏳", "💡"];

/**
 * Page-side function body (`args[0]`: the emoji): draws each in black at 48 px with the page's
 * own font and counts its coloured pixels. A colour emoji font paints hundreds; a missing glyph
 * (an empty box) or a plain black outline paints none.
 */
export const COLOURED_PIXELS = `
  const canvas = document.createElement("canvas");
  canvas.width = canvas.height = 64;
  const ctx = canvas.getContext("2d", { willReadFrequently: true });
  const family = getComputedStyle(document.body).fontFamily || "sans-serif";
  const counts = {};
  for (const emoji of args[0]) {
    ctx.clearRect(0, 0, 64, 64);
    ctx.fillStyle = "#000";
    ctx.font = "48px " + family;
    ctx.textBaseline = "top";
    ctx.fillText(emoji, 4, 4);
    const px = ctx.getImageData(0, 0, 64, 64).data;
    let coloured = 0;
    for (let i = 0; i < px.length; i += 4) {
      const spread = Math.max(px[i], px[i + 1], px[i + 2]) - Math.min(px[i], px[i + 1], px[i + 2]);
      if (px[i + 3] > 128 && spread > 60) coloured++;
    }
    counts[emoji] = coloured;
  }
  return counts;`;

/** Enough coloured pixels for a 48 px colour glyph (a few hundred of its ~2,000). */
export const MIN_COLOURED_PIXELS = 300;
