/** The create-tour dialog and its pure helpers. */
export {
  CreateTourDialog,
  type CreateTourDialogProps,
} from "./components/CreateTourDialog";
export { VenueIncomeForm } from "./components/VenueIncomeForm";
