import { lazy, Suspense } from "react";

// The panel is the tours feature's; it is fetched the first time it opens.
const TasksPanel = lazy(() => import("../../tours/components/TasksPanel"));

/** The frame's tasks panel (the to-do list), mounted while it is open. */
export function TasksPanelSlot({
  open,
  onClose,
  lightMode,
}: {
  open: boolean;
  onClose: () => void;
  lightMode: boolean;
}) {
  if (!open) return null;
  return (
    <Suspense
      fallback={
        <aside
          data-testid="tasks-panel"
          aria-label="To-do list"
          className="fixed right-0 top-0 z-40 h-full w-96 border-l shadow-xl"
        />
      }
    >
      <TasksPanel
        open={open}
        onOpenChange={(o) => !o && onClose()}
        lightMode={lightMode}
        currentUser={null}
      />
    </Suspense>
  );
}
