// The tour's budget scenarios, which the budget, the road's expenses and the merchandise pushes
// all read: a tour gets its "Default Budget" the first time one of them asks online.
import { createLogger } from "../data/logger";
import { api } from "../sync";

export type ScenarioRow = Record<string, unknown> & { id: string };

const log = createLogger("TourBudget");

const creatingKey = (tourId: string) => `creating_scenario_${tourId}`;

/** The tour's scenarios; online, a tour without one gets its "Default Budget". */
export async function loadScenarios(
  tourId: string,
  { wait = true } = {},
): Promise<ScenarioRow[]> {
  const read = async () =>
    (await api.entities.BudgetScenario.filter({
      tour_id: tourId,
    })) as ScenarioRow[];
  const found = await read();
  if (found.length > 0 || !navigator.onLine) return found;
  if (sessionStorage.getItem(creatingKey(tourId)) === "true") {
    if (wait) await new Promise((r) => setTimeout(r, 500));
    return read();
  }
  sessionStorage.setItem(creatingKey(tourId), "true");
  try {
    const again = await read();
    if (again.length > 0) return again;
    await api.entities.BudgetScenario.create({
      tour_id: tourId,
      name: "Default Budget",
      is_default: true,
    });
    return await read();
  } catch (e) {
    log.warn("default scenario creation failed", e);
    return read();
  } finally {
    sessionStorage.removeItem(creatingKey(tourId));
  }
}
