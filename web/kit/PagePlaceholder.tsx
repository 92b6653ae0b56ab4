/** Stands in for a page whose feature has not been built into this program yet. */
export function PagePlaceholder({ name }: { name: string }) {
  return (
    <div
      data-testid="page-placeholder"
      data-page={name}
      className="mx-auto max-w-3xl p-8 text-center"
    >
      <h1 className="text-xl font-semibold">{name}</h1>
      <p className="mt-2 text-sm text-slate-400">
        This page is not available in this version yet.
      </p>
    </div>
  );
}
