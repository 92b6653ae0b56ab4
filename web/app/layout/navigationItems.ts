/**
 * The pages every signed-in user can open from the header's menus (and from the side menu in
 * narrow windows). The desktop window has no address bar: a page that is in none of these lists
 * and linked from no other page cannot be opened at all.
 */
export interface NavItem {
  label: string;
  to: string;
  /** Only administrators see it. */
  admin?: boolean;
}

/** The modules that list their own tours, and the administrators' budgeting tools. */
export const MODULE_ITEMS: readonly NavItem[] = [
  { label: "Budgeting", to: "/tours" },
  { label: "On The Road", to: "/on-the-road" },
  { label: "Quelvar", to: "/quelvar" },
  { label: "Riders", to: "/riders" },
  { label: "Budget Data Recovery", to: "/budget-data-recovery", admin: true },
];

/** The user's own pages, listed in the user menu. */
export const ACCOUNT_ITEMS: readonly NavItem[] = [
  { label: "Profile", to: "/profile" },
  { label: "Messages", to: "/messages" },
  { label: "Team Invites", to: "/invites" },
  { label: "My Access Requests", to: "/my-access-requests" },
  { label: "Contact Admin", to: "/contact-admin" },
];

export function visibleItems(
  items: readonly NavItem[],
  isAdmin: boolean,
): NavItem[] {
  return items.filter((i) => !i.admin || isAdmin);
}
