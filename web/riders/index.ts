/** Riders and stage plots: the only import point for other features (e.g. the advance e-mails). */
export {
  buildRiderPdf,
  getRiderSectionOrder,
  getRiderSectionLabel,
  cleanText,
  type RiderPdfInput,
} from "./pdf/riderPdf";
export { gatherRiderPdfInput } from "./pdf/gather";
export {
  renderPlot,
  renderStagePlotPng,
  loadImages,
  type ImageCache,
  type RenderOptions,
} from "./stagePlot/renderPlot";
export {
  readDrawing,
  PLOT_W,
  PLOT_H,
  type PlotDrawing,
  type PlotObject,
} from "./stagePlot/plotModel";
export {
  loadManifest,
  MANIFEST_URL,
  type CatalogueManifest,
} from "./stagePlot/catalogue";
export { DEFAULT_CHANNEL_NAMES } from "./channels";
export { rasteriseHtml, sanitiseForRaster, type Raster } from "./pdf/rasterise";
