import { api } from "../sync";
import { auth } from "./auth";

/**
 * Makes `api.auth` the full identity object: the backend-client members the sync layer made
 * stay, every sign-in, session and profile operation comes from here. Call once at page start,
 * before the first page asks who is signed in.
 */
export function installIdentity(): void {
  Object.assign(api.auth as object, auth);
}
