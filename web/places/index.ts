/**
 * The tour's days and places below the features: day types, time zones, cities and their zones.
 * Imports no feature.
 */
export * from "./dayTypes";
export * from "./timeZones";
export * from "./citySearch";
export * from "./zoneChoices";
export * from "./placeLine";
