import { ArrowLeft, Loader2 } from "lucide-react";
import { useEffect, useState } from "react";
import {
  Button,
  Card,
  navigateToPage,
  saveBlobToFile,
  savedOrThrow,
  useConfirm,
} from "../../kit";
import { auth } from "../../identity";
import { api } from "../../sync";
import type { Row } from "../data";

const messageOf = (e: unknown) =>
  e instanceof Error
    ? e.message
    : String((e as { message?: string })?.message ?? e);

type Counts = Record<string, number>;

/** Administrators back up a tour's budget data and repair lines that belong to no scenario. */
export default function BudgetDataRecovery() {
  const confirm = useConfirm();
  const [admin, setAdmin] = useState(false);
  const [tours, setTours] = useState<Row[]>([]);
  const [tourId, setTourId] = useState("");
  const [busy, setBusy] = useState(false);
  const [backupCounts, setBackupCounts] = useState<Counts | null>(null);
  const [repair, setRepair] = useState<{
    repaired: number;
    details: Counts;
  } | null>(null);

  useEffect(() => {
    auth
      .me()
      .then((u) => {
        if ((u as { role?: string } | null)?.role !== "admin")
          navigateToPage("Index");
        else setAdmin(true);
      })
      .catch(() => navigateToPage("Landing"));
  }, []);
  useEffect(() => {
    if (admin) void api.entities.Tour.list().then((t) => setTours(t as Row[]));
  }, [admin]);

  if (!admin)
    return (
      <div className="flex min-h-[50vh] items-center justify-center">
        <Loader2 className="h-8 w-8 animate-spin" aria-label="Loading" />
      </div>
    );

  const backup = async () => {
    setBusy(true);
    try {
      const { data, error } = await api.functions.invoke("backupBudgetData", {
        tour_id: tourId,
      });
      if (error) throw error;
      const answer = data as { backup: { counts: Counts }; message: string };
      const json = JSON.stringify(answer.backup, null, 2);
      const wrote = await savedOrThrow(
        saveBlobToFile(
          new Blob([json], { type: "application/json" }),
          `budget-backup-${tourId}-${new Date().toISOString()}.json`,
        ),
      );
      // The backup is the file: a cancelled save dialog ends without a word.
      if (!wrote) return;
      setBackupCounts(answer.backup.counts);
      window.alert(answer.message);
    } catch (e) {
      window.alert(`Backup failed: ${messageOf(e)}`);
    } finally {
      setBusy(false);
    }
  };

  const runRepair = async () => {
    const ok = await confirm({
      title: "Repair Legacy Items",
      message:
        "This will assign all unassigned budget items to the Default Budget (scenario_id: null). Continue?",
      confirmText: "Repair",
      cancelText: "Cancel",
      destructive: false,
    });
    if (!ok) return;
    setBusy(true);
    try {
      const { data, error } = await api.functions.invoke(
        "repairLegacyBudgetItems",
        {
          tour_id: tourId,
          target_scenario_id: null,
        },
      );
      if (error) throw error;
      const answer = data as {
        message: string;
        repaired: number;
        details: Counts;
      };
      window.alert(answer.message);
      setRepair({ repaired: answer.repaired, details: answer.details });
    } catch (e) {
      window.alert(`Repair failed: ${messageOf(e)}`);
    } finally {
      setBusy(false);
    }
  };

  const count = (label: string, n: number | undefined) => (
    <div>
      {label}: {n ?? 0}
    </div>
  );

  return (
    <div className="mx-auto flex max-w-3xl flex-col gap-4 p-4">
      <Button
        variant="ghost"
        className="self-start"
        onClick={() => navigateToPage("Index")}
      >
        <ArrowLeft className="h-4 w-4" /> Back to Home
      </Button>
      <div>
        <h1 className="text-2xl font-semibold">Budget Data Recovery</h1>
        <p className="text-muted-foreground">
          Backup and repair budget data for tours
        </p>
      </div>
      <Card className="flex flex-col gap-2 p-4">
        <label htmlFor="recovery-tour" className="font-medium">
          Select Tour
        </label>
        <select
          id="recovery-tour"
          className="h-9 rounded-md border bg-transparent px-2 text-sm"
          value={tourId}
          onChange={(e) => {
            setTourId(e.target.value);
            setBackupCounts(null);
            setRepair(null);
          }}
        >
          <option value="" disabled>
            Choose a tour...
          </option>
          {tours.map((t) => (
            <option key={t.id} value={t.id}>
              {String(t.name ?? "")} - {String(t.artist_name ?? "")}
            </option>
          ))}
        </select>
      </Card>
      {tourId && (
        <>
          <Card className="flex flex-col gap-2 p-4">
            <h2 className="font-semibold">Backup Budget Data</h2>
            <p className="text-sm">
              Creates a JSON backup of all budget data for this tour (scenarios,
              salaries, accommodations, budget items, bus expenses, allocations,
              income, expenses).
            </p>
            <Button disabled={busy} onClick={() => backup()}>
              Download Backup
            </Button>
            {backupCounts && (
              <div className="rounded border p-2 text-sm">
                <div className="font-medium">Backup Created</div>
                {count("Scenarios", backupCounts.scenarios)}
                {count("Salaries", backupCounts.salaries)}
                {count("Accommodations", backupCounts.accommodations)}
                {count("Budget Items", backupCounts.budgetLineItems)}
                {count("Bus and Trucking Expenses", backupCounts.busExpenses)}
                {count("Allocations", backupCounts.allocations)}
                {count("Income", backupCounts.incomes)}
                {count("Expenses", backupCounts.expenses)}
              </div>
            )}
          </Card>
          <Card className="flex flex-col gap-2 p-4">
            <h2 className="font-semibold">Repair Legacy Items</h2>
            <p className="text-sm">
              Assigns all unassigned budget items (items with no scenario_id) to
              the Default Budget.
            </p>
            <Button disabled={busy} onClick={() => runRepair()}>
              Repair Legacy Items
            </Button>
            {repair && (
              <div className="rounded border p-2 text-sm">
                <div className="font-medium">Repair Complete</div>
                <div>Total items repaired: {repair.repaired}</div>
                {count("Salaries", repair.details.salaries)}
                {count("Accommodations", repair.details.accommodations)}
                {count("Budget Items", repair.details.budgetLineItems)}
                {count("Bus and Trucking Expenses", repair.details.busExpenses)}
              </div>
            )}
          </Card>
        </>
      )}
    </div>
  );
}
