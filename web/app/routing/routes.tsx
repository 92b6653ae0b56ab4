import { lazy, type ComponentType, type LazyExoticComponent } from "react";
import { Navigate, type RouteObject } from "react-router";
import { RouteErrorPage } from "./RouteErrorPage";

type Page = LazyExoticComponent<ComponentType>;

// The main script holds the shell alone: every page, the first ones a start can show too, is
// its own chunk, fetched from the program's own store under the root's suspense fallback
// while the store opens. A page bundled into the main script made every start parse it.
const Layout = lazy(() => import("../layout/Layout"));
const Index = lazy(() => import("../../tours/pages/Index"));
const Landing = lazy(() => import("../../identity/pages/Landing"));
const OAuthCallback = lazy(() => import("../../identity/pages/OAuthCallback"));
const ResetPassword = lazy(() => import("../../identity/pages/ResetPassword"));

const PublicVenueSubmit = lazy(
  () => import("../../venues/pages/PublicVenueSubmit"),
);

/** Pages shown without the layout. */
const PUBLIC_PAGES: [string, Page | ComponentType][] = [
  ["/landing", Landing],
  ["/oauth-callback", OAuthCallback],
  ["/reset-password", ResetPassword],
  ["/advance-form", lazy(() => import("../../advance/pages/AdvanceForm"))],
  ["/venues", lazy(() => import("../../venues/pages/PublicVenues"))],
  ["/venues/submit", () => <PublicVenueSubmit mode="new" />],
  [
    "/venues/verify",
    lazy(() => import("../../venues/pages/PublicVenueVerify")),
  ],
  ["/venues/:id", lazy(() => import("../../venues/pages/PublicVenueDetail"))],
  ["/venues/:id/suggest-edit", () => <PublicVenueSubmit mode="edit" />],
  ["/budget-share", lazy(() => import("../../budget/pages/BudgetShare"))],
  [
    "/daysheet-share",
    lazy(() => import("../../venue-day/pages/DaySheetShare")),
  ],
];

/** Pages inside the layout, by their path under "/". */
export const LAYOUT_PAGES: [string, Page | ComponentType][] = [
  ["index", Index],
  ["artist-tours", lazy(() => import("../../tours/pages/ArtistToursEntry"))],
  [
    "artist-management",
    lazy(() => import("../../tours/pages/ArtistManagement")),
  ],
  ["tours", lazy(() => import("../../tours/pages/ToursEntry"))],
  ["tour-detail", lazy(() => import("../../tours/pages/TourDetail"))],
  ["tour-budget", lazy(() => import("../../budget/pages/TourBudget"))],
  ["tour-dashboard", lazy(() => import("../../tours/pages/TourDashboard"))],
  ["quelvar", lazy(() => import("../../venue-day/pages/Quelvar"))],
  ["quelvar-tour", lazy(() => import("../../venue-day/pages/QuelvarTour"))],
  ["tour-map", lazy(() => import("../../tours/pages/TourMap"))],
  ["quelvar-today", lazy(() => import("../../venue-day/pages/QuelvarToday"))],
  ["merch-dashboard", lazy(() => import("../../merch/pages/MerchDashboard"))],
  ["merch-show", lazy(() => import("../../merch/pages/MerchShow"))],
  ["on-the-road", lazy(() => import("../../road/pages/OnTheRoad"))],
  [
    "on-the-road-dashboard",
    lazy(() => import("../../road/pages/OnTheRoadDashboard")),
  ],
  ["messages", lazy(() => import("../../messages/pages/Messages"))],
  ["admin-messages", lazy(() => import("../../messages/pages/AdminMessages"))],
  ["admin-venues", lazy(() => import("../../venues/pages/AdminVenues"))],
  ["profile", lazy(() => import("../../identity/pages/Profile"))],
  [
    "user-management",
    lazy(() => import("../../identity/pages/UserManagement")),
  ],
  ["tour-users", lazy(() => import("../../identity/pages/TourUsers"))],
  ["privacy", lazy(() => import("../static/Privacy"))],
  ["terms", lazy(() => import("../static/Terms"))],
  ["invites", lazy(() => import("../../identity/pages/Invites"))],
  ["join-team", lazy(() => import("../../identity/pages/JoinTeam"))],
  [
    "my-access-requests",
    lazy(() => import("../../identity/pages/MyAccessRequests")),
  ],
  ["contact-admin", lazy(() => import("../../identity/pages/ContactAdmin"))],
  ["tour-bin", lazy(() => import("../../tours/pages/TourBin"))],
  [
    "budget-data-recovery",
    lazy(() => import("../../budget/pages/BudgetDataRecovery")),
  ],
  ["shared-receipts", lazy(() => import("../../road/pages/SharedReceipts"))],
  ["rapid-budget", lazy(() => import("../../budget/pages/RapidBudget"))],
  ["riders", lazy(() => import("../../riders/pages/Riders"))],
  ["rider-detail", lazy(() => import("../../riders/pages/RiderDetail"))],
  ["advance", lazy(() => import("../../advance/pages/Advance"))],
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
