import { User as UserIcon } from "lucide-react";
import { Link } from "react-router";
import { StorageImage } from "../../sync";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuLabel,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from "../../kit/ui/DropdownMenu";
import { createPageUrl } from "../../kit/navigation";
import type { LayoutUser } from "./layoutServices";
import { ACCOUNT_ITEMS } from "./navigationItems";

export function UserMenu({
  user,
  isSuperAdmin,
  onSignOut,
}: {
  user: LayoutUser | null;
  isSuperAdmin: boolean;
  onSignOut: () => void;
}) {
  const picture = user?.profile_image_url;
  return (
    <DropdownMenu>
      <DropdownMenuTrigger
        aria-label="User menu"
        className="flex h-9 w-9 items-center justify-center overflow-hidden rounded-full border border-slate-500/40"
      >
        {picture ? (
          <StorageImage
            src={String(picture)}
            alt=""
            className="h-full w-full object-cover"
          />
        ) : (
          <UserIcon className="h-5 w-5" />
        )}
      </DropdownMenuTrigger>
      <DropdownMenuContent align="end" className="w-60">
        <DropdownMenuLabel>
          <div className="truncate">{user?.full_name || user?.email || ""}</div>
          <div className="text-xs font-normal text-muted-foreground">
            Role: {user?.role || "user"}
            {isSuperAdmin && " • Owner • Full Access"}
          </div>
        </DropdownMenuLabel>
        <DropdownMenuSeparator />
        {ACCOUNT_ITEMS.map((item) => (
          <DropdownMenuItem key={item.to} asChild>
            <Link to={item.to}>{item.label}</Link>
          </DropdownMenuItem>
        ))}
        <DropdownMenuSeparator />
        <DropdownMenuItem asChild>
          <Link to={createPageUrl("Privacy")}>Privacy Policy</Link>
        </DropdownMenuItem>
        <DropdownMenuItem asChild>
          <Link to={createPageUrl("Terms")}>Terms of Service</Link>
        </DropdownMenuItem>
        <DropdownMenuSeparator />
        <DropdownMenuItem
          className="text-red-500 focus:text-red-500"
          onSelect={onSignOut}
        >
          Sign Out
        </DropdownMenuItem>
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
