import { lazy, type ComponentType, type LazyExoticComponent } from "react";
import { Navigate, type RouteObject } from "react-router";
import { RouteErrorPage } from "./RouteErrorPage";

type Load = () => Promise<{ default: ComponentType }>;
type Page = LazyExoticComponent<ComponentType> & { preload?: Load };

/** A page's chunk, fetched on first render or earlier through `preload`. */
function page(load: Load): Page {
  return Object.assign(lazy(load), { preload: load });
}

// The main script holds the shell alone: every page, the first ones a start can show too, is
// its own chunk, fetched from the program's own store under the root's suspense fallback
// while the store opens. A page bundled into the main script made every start parse it.
const Layout = page(() => import("../layout/Layout"));
const Index = page(() => import("../../tours/pages/Index"));
const Landing = page(() => import("../../identity/pages/Landing"));
const OAuthCallback = page(() => import("../../identity/pages/OAuthCallback"));
const ResetPassword = page(() => import("../../identity/pages/ResetPassword"));

const PublicVenueSubmit = lazy(
  () => import("../../venues/pages/PublicVenueSubmit"),
);

/** Pages shown without the layout. */
const PUBLIC_PAGES: [string, Page | ComponentType][] = [
  ["/landing", Landing],
  ["/oauth-callback", OAuthCallback],
  ["/reset-password", ResetPassword],
  ["/advance-form", page(() => import("../../advance/pages/AdvanceForm"))],
  ["/venues", page(() => import("../../venues/pages/PublicVenues"))],
  ["/venues/submit", () => <PublicVenueSubmit mode="new" />],
  [
    "/venues/verify",
    page(() => import("../../venues/pages/PublicVenueVerify")),
  ],
  ["/venues/:id", page(() => import("../../venues/pages/PublicVenueDetail"))],
  ["/venues/:id/suggest-edit", () => <PublicVenueSubmit mode="edit" />],
  ["/budget-share", page(() => import("../../budget/pages/BudgetShare"))],
  [
    "/daysheet-share",
    page(() => import("../../venue-day/pages/DaySheetShare")),
  ],
];

/** Pages inside the layout, by their path under "/". */
export const LAYOUT_PAGES: [string, Page | ComponentType][] = [
  ["index", Index],
  ["artist-tours", page(() => import("../../tours/pages/ArtistToursEntry"))],
  [
    "artist-management",
    page(() => import("../../tours/pages/ArtistManagement")),
  ],
  ["tours", page(() => import("../../tours/pages/ToursEntry"))],
  ["tour-detail", page(() => import("../../tours/pages/TourDetail"))],
  ["tour-budget", page(() => import("../../budget/pages/TourBudget"))],
  ["tour-dashboard", page(() => import("../../tours/pages/TourDashboard"))],
  ["quelvar", page(() => import("../../venue-day/pages/Quelvar"))],
  ["quelvar-tour", page(() => import("../../venue-day/pages/QuelvarTour"))],
  ["tour-map", page(() => import("../../tours/pages/TourMap"))],
  ["quelvar-today", page(() => import("../../venue-day/pages/QuelvarToday"))],
  ["merch-dashboard", page(() => import("../../merch/pages/MerchDashboard"))],
  ["merch-show", page(() => import("../../merch/pages/MerchShow"))],
  ["on-the-road", page(() => import("../../road/pages/OnTheRoad"))],
  [
    "on-the-road-dashboard",
    page(() => import("../../road/pages/OnTheRoadDashboard")),
  ],
  ["messages", page(() => import("../../messages/pages/Messages"))],
  ["admin-messages", page(() => import("../../messages/pages/AdminMessages"))],
  ["admin-venues", page(() => import("../../venues/pages/AdminVenues"))],
  ["profile", page(() => import("../../identity/pages/Profile"))],
  [
    "user-management",
    page(() => import("../../identity/pages/UserManagement")),
  ],
  ["tour-users", page(() => import("../../identity/pages/TourUsers"))],
  ["privacy", page(() => import("../static/Privacy"))],
  ["terms", page(() => import("../static/Terms"))],
  ["invites", page(() => import("../../identity/pages/Invites"))],
  ["join-team", page(() => import("../../identity/pages/JoinTeam"))],
  [
    "my-access-requests",
    page(() => import("../../identity/pages/MyAccessRequests")),
  ],
  ["contact-admin", page(() => import("../../identity/pages/ContactAdmin"))],
  ["tour-bin", page(() => import("../../tours/pages/TourBin"))],
  [
    "budget-data-recovery",
    page(() => import("../../budget/pages/BudgetDataRecovery")),
  ],
  ["shared-receipts", page(() => import("../../road/pages/SharedReceipts"))],
  ["rapid-budget", page(() => import("../../budget/pages/RapidBudget"))],
  ["riders", page(() => import("../../riders/pages/Riders"))],
  ["rider-detail", page(() => import("../../riders/pages/RiderDetail"))],
  ["advance", page(() => import("../../advance/pages/Advance"))],
];

export function buildRoutes(): RouteObject[] {
  const errorElement = <RouteErrorPage />;
  return [
    ...PUBLIC_PAGES.map(([path, Page]) => ({
      path,
      element: <Page />,
      errorElement,
    })),
    {
      path: "/",
      element: <Layout />,
      errorElement,
      children: [
        { index: true, element: <Index /> },
        ...LAYOUT_PAGES.map(([path, Page]) => ({
          path,
          element: <Page />,
          errorElement,
        })),
        {
          path: "organisations",
          element: <Navigate to="/artist-management" replace />,
        },
      ],
    },
    { path: "*", element: <Navigate to="/" replace /> },
  ];
}

/**
 * Starts fetching the chunks of the page at `path` (a router path such as "/tour-budget"),
 * with the layout around it, before the router renders it: otherwise the page's chunk is
 * asked for only once the store is open and the layout has rendered, one after the other.
 */
export function preloadPage(path: string): void {
  const route = `/${path.replace(/^\/+/, "").split(/[?#]/)[0] ?? ""}`;
  const publicPage = PUBLIC_PAGES.find(([p]) => p === route)?.[1];
  const inLayout =
    route === "/" ? Index : LAYOUT_PAGES.find(([p]) => `/${p}` === route)?.[1];
  const pages = publicPage ? [publicPage] : inLayout ? [Layout, inLayout] : [];
  for (const p of pages) void (p as Page).preload?.().catch(() => undefined);
}
