// The travel module's sections as the tour page loads them: one chunk, fetched when a date's
// logistics or venue is first shown.
export { Hotels } from "./Hotels";
export { TravelInfo } from "./TravelInfo";
export { VenueDetails } from "./VenueDetails";
export { TonightsCity } from "./TonightsCity";
export { WeatherStrip } from "./WeatherStrip";
export { AIDocumentUpload } from "./AIDocumentUpload";
