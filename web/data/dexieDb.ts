import Dexie from "dexie";
import {
  ADDED_LATER,
  BROWSER_STORE_NAME,
  browserStoresV20,
  dataStoreSpec,
  orderedStoreSpecs,
} from "./browserSchema";

export { BROWSER_STORE_NAME, browserStoresV20 };

/**
 * Declares the browser-side store: version 20 with one store per table, version 21
 * adding `funding_sources`, version 22 adding the two-field index that reads a tour's
 * newest expenses. It stores records whole and deletes physically.
 */
export function createDexieDb(name: string = BROWSER_STORE_NAME): Dexie {
  const db = new Dexie(name);
  db.version(20).stores(browserStoresV20());
  db.version(21).stores({ [ADDED_LATER]: dataStoreSpec(ADDED_LATER) });
  db.version(22).stores(orderedStoreSpecs());
  return db;
}
