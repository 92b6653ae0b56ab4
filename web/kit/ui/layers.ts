/**
 * The app's one stacking order, lowest first. Page content (maps with their panes and
 * controls, a map's overlays and sheets, sticky bars) keeps below 1000, and every map is its
 * own stacking context (see the styles), so nothing a page draws can cover what floats above
 * it. Dialogs and sheets come next, then menus (which open from dialogs too), then toasts.
 */
export const LAYER = {
  /** A dialog's or sheet's backdrop and the dialog itself. */
  dialog: "z-[1100]",
  /** Dropdown menus, selects and popovers: above the dialog they may open from. */
  menu: "z-[1200]",
  /** Notices that must stay readable over everything. */
  toast: "z-[1300]",
} as const;
