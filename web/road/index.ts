/** Public surface of the on-the-road finance module. */
export { exchangeRateService, fetchFxRate } from "./exchangeRates";
export type {
  ExchangeRateCacheEntry,
  ExchangeRateCacheStat,
  ExchangeRateCacheStats,
  ExchangeRateService,
  FxRateResult,
} from "./exchangeRates";
