import Dexie from "dexie";
import {
  ADDED_LATER,
  BROWSER_STORE_NAME,
  browserStoresV20,
  dataStoreSpec,
} from "./browserSchema";

export { BROWSER_STORE_NAME, browserStoresV20 };

/**
 * Declares the browser-side store: version 20 with one store per table, version 21
 * adding `funding_sources`. It stores records whole and deletes physically.
 */
export function createDexieDb(name: string = BROWSER_STORE_NAME): Dexie {
  const db = new Dexie(name);
  db.version(20).stores(browserStoresV20());
  db.version(21).stores({ [ADDED_LATER]: dataStoreSpec(ADDED_LATER) });
  return db;
}
