/**
 * Page paths as the router names them ("JoinTeam" → "/join-team"). Kept here, free of any
 * page code, so pure modules can build links without loading the UI.
 */
export function createPageUrl(name: string): string {
  if (!name || name === "Index" || name === "index") return "/";
  return (
    "/" +
    name
      .replace(/([a-z0-9])([A-Z])/g, "$1-$2")
      .replace(/\s+/g, "-")
      .toLowerCase()
  );
}
