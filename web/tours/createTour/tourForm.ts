/** The tour-level fields of the create-tour dialog, as its inputs hold them. */
export interface TourForm {
  name: string;
  start_date: string;
  end_date: string;
  status: string;
  budget_currency: string;
  /** "" is "No default". */
  home_country: string;
  notes: string;
  /** Typed estimate, used only while no venue has a walk-out. */
  potential_income_gbp: string;
}

export const emptyTourForm = (): TourForm => ({
  name: "",
  start_date: "",
  end_date: "",
  status: "planning",
  budget_currency: "GBP",
  home_country: "GB",
  notes: "",
  potential_income_gbp: "",
});
