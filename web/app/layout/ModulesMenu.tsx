import { ChevronDown } from "lucide-react";
import { Link } from "react-router";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuTrigger,
} from "../../kit/ui/DropdownMenu";
import { MODULE_ITEMS, visibleItems } from "./navigationItems";

/** The header's "Modules" menu: each module's own tours list and the administrators' tools. */
export function ModulesMenu({
  isAdmin,
  className,
}: {
  isAdmin: boolean;
  className: string;
}) {
  return (
    <DropdownMenu>
      <DropdownMenuTrigger className={`flex items-center gap-1 ${className}`}>
        Modules <ChevronDown className="h-4 w-4" aria-hidden />
      </DropdownMenuTrigger>
      <DropdownMenuContent align="end" className="w-56">
        {visibleItems(MODULE_ITEMS, isAdmin).map((item) => (
          <DropdownMenuItem key={item.to} asChild>
            <Link to={item.to}>{item.label}</Link>
          </DropdownMenuItem>
        ))}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
