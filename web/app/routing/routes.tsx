import { lazy, type ComponentType, type LazyExoticComponent } from "react";
import { Navigate, type RouteObject } from "react-router";
import Layout from "../layout/Layout";
// The main script holds only the first pages a start can show; every other page is its
// own chunk, fetched on first use under the root's suspense fallback.
import Index from "../pages/Index";
import Landing from "../pages/Landing";
import OAuthCallback from "../pages/OAuthCallback";
import ResetPassword from "../pages/ResetPassword";
import { RouteErrorPage } from "./RouteErrorPage";

type Page = LazyExoticComponent<ComponentType>;

const PublicVenueSubmit = lazy(() => import("../pages/PublicVenueSubmit"));

/** Pages shown without the layout. */
const PUBLIC_PAGES: [string, Page | ComponentType][] = [
  ["/landing", Landing],
  ["/oauth-callback", OAuthCallback],
  ["/reset-password", ResetPassword],
  ["/advance-form", lazy(() => import("../pages/AdvanceForm"))],
  ["/venues", lazy(() => import("../pages/PublicVenues"))],
  ["/venues/submit", () => <PublicVenueSubmit mode="new" />],
  ["/venues/verify", lazy(() => import("../pages/PublicVenueVerify"))],
  ["/venues/:id", lazy(() => import("../pages/PublicVenueDetail"))],
  ["/venues/:id/suggest-edit", () => <PublicVenueSubmit mode="edit" />],
];

/** Pages inside the layout, by their path under "/". */
export const LAYOUT_PAGES: [string, Page | ComponentType][] = [
  ["index", Index],
  ["artist-tours", lazy(() => import("../pages/ArtistTours"))],
  ["artist-management", lazy(() => import("../pages/ArtistManagement"))],
  ["tours", lazy(() => import("../pages/Tours"))],
  ["tour-detail", lazy(() => import("../pages/TourDetail"))],
  ["tour-budget", lazy(() => import("../../budget/pages/TourBudget"))],
  ["tour-dashboard", lazy(() => import("../pages/TourDashboard"))],
  ["quelvar", lazy(() => import("../pages/Quelvar"))],
  ["quelvar-tour", lazy(() => import("../pages/QuelvarTour"))],
  ["tour-map", lazy(() => import("../pages/TourMap"))],
  ["quelvar-today", lazy(() => import("../pages/QuelvarToday"))],
  ["merch-dashboard", lazy(() => import("../pages/MerchDashboard"))],
  ["merch-show", lazy(() => import("../pages/MerchShow"))],
  ["on-the-road", lazy(() => import("../pages/OnTheRoad"))],
  ["on-the-road-dashboard", lazy(() => import("../pages/OnTheRoadDashboard"))],
  ["messages", lazy(() => import("../pages/Messages"))],
  ["admin-messages", lazy(() => import("../pages/AdminMessages"))],
  ["admin-venues", lazy(() => import("../pages/AdminVenues"))],
  ["profile", lazy(() => import("../pages/Profile"))],
  ["user-management", lazy(() => import("../pages/UserManagement"))],
  ["tour-users", lazy(() => import("../pages/TourUsers"))],
  ["privacy", lazy(() => import("../static/Privacy"))],
  ["terms", lazy(() => import("../static/Terms"))],
  ["invites", lazy(() => import("../pages/Invites"))],
  ["join-team", lazy(() => import("../pages/JoinTeam"))],
  ["my-access-requests", lazy(() => import("../pages/MyAccessRequests"))],
  ["contact-admin", lazy(() => import("../pages/ContactAdmin"))],
  ["tour-bin", lazy(() => import("../pages/TourBin"))],
  ["budget-data-recovery", lazy(() => import("../../budget/pages/BudgetDataRecovery"))],
  ["shared-receipts", lazy(() => import("../pages/SharedReceipts"))],
  ["rapid-budget", lazy(() => import("../pages/RapidBudget"))],
  ["riders", lazy(() => import("../pages/Riders"))],
  ["rider-detail", lazy(() => import("../pages/RiderDetail"))],
  ["advance", lazy(() => import("../pages/Advance"))],
];

export function buildRoutes(): RouteObject[] {
  const errorElement = <RouteErrorPage />;
  return [
    ...PUBLIC_PAGES.map(([path, Page]) => ({ path, element: <Page />, errorElement })),
    {
      path: "/",
      element: <Layout />,
      errorElement,
      children: [
        { index: true, element: <Index /> },
        ...LAYOUT_PAGES.map(([path, Page]) => ({ path, element: <Page />, errorElement })),
        { path: "organisations", element: <Navigate to="/artist-management" replace /> },
      ],
    },
    { path: "*", element: <Navigate to="/" replace /> },
  ];
}
