// A stored file shown as a link: a click opens it through `openStoredFile`, so a file of the
// backend's storage opens through a signed address and any other address only when it is a web
// address. A refused or failed open is told in a toast.
import type { ReactNode } from "react";
import { cn } from "../ui/cn";
import { toast } from "../ui/useToast";
import { openStoredFile } from "./openStoredFile";

export function StoredFileLink({
  url,
  fileName,
  className,
  children,
}: {
  url: string;
  fileName: string;
  className?: string;
  children: ReactNode;
}) {
  const open = async () => {
    try {
      await openStoredFile(url, fileName);
    } catch (e) {
      toast({
        title: "Could not open file",
        description: (e as Error)?.message || String(e),
        variant: "destructive",
      });
    }
  };
  return (
    <button
      type="button"
      className={cn("text-left underline", className)}
      onClick={() => void open()}
    >
      {children}
    </button>
  );
}
