/**
 * The frame's tasks panel. It lists no tasks in this version: an empty side panel shows
 * that the toggle works.
 */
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
    <aside
      data-testid="tasks-panel"
      aria-label="To-do list"
      className={`fixed right-0 top-0 z-40 h-full w-80 border-l p-4 shadow-xl ${lightMode ? "border-slate-200 bg-white text-slate-900" : "border-slate-700 bg-slate-900 text-white"}`}
    >
      <div className="flex items-center justify-between">
        <h2 className="font-semibold">To-do list</h2>
        <button type="button" aria-label="Close" onClick={onClose}>
          ×
        </button>
      </div>
    </aside>
  );
}
