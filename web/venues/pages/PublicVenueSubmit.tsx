import { PagePlaceholder } from "../../app/kit";

export default function PublicVenueSubmit({ mode }: { mode: "new" | "edit" }) {
  return (
    <PagePlaceholder
      name={mode === "edit" ? "PublicVenueSubmit (edit)" : "PublicVenueSubmit"}
    />
  );
}
