import { Link } from "react-router";
import { SUPPORT_URL } from "../../kit/config";

export function Footer({
  isAdmin,
  isSuperAdmin,
}: {
  isAdmin: boolean;
  isSuperAdmin: boolean;
}) {
  return (
    <footer className="mt-8 flex justify-center gap-6 py-6 text-xs text-muted-foreground">
      {isSuperAdmin && <Link to="/admin-venues">Venues DB</Link>}
      {isAdmin ? (
        <Link to="/admin-messages">Support</Link>
      ) : (
        <button
          type="button"
          onClick={() =>
            window.open(SUPPORT_URL, "_blank", "noopener,noreferrer")
          }
        >
          Support
        </button>
      )}
    </footer>
  );
}
