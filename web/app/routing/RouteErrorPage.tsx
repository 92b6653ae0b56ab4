import { useState } from "react";
import { isRouteErrorResponse, useNavigate, useRouteError } from "react-router";
import { SUPPORT_EMAIL } from "../../kit/config";

function describe(error: unknown): {
  status?: number;
  text: string;
  stack?: string;
} {
  if (isRouteErrorResponse(error)) {
    return {
      status: error.status,
      text:
        error.statusText ||
        String(error.data ?? "") ||
        "An unexpected error occurred",
    };
  }
  const e = error as {
    status?: number;
    statusText?: string;
    message?: string;
    stack?: string;
  } | null;
  const text =
    e?.statusText ||
    e?.message ||
    (error != null ? String(error) : "") ||
    "An unexpected error occurred";
  return {
    status: typeof e?.status === "number" ? e.status : undefined,
    text,
    stack: e?.stack,
  };
}

/** The error element of every route. */
export function RouteErrorPage() {
  const error = useRouteError();
  const navigate = useNavigate();
  const [details, setDetails] = useState(false);
  const [logoOk, setLogoOk] = useState(true);
  const info = describe(error);

  const goHome = () => {
    try {
      const r = navigate("/");
      void Promise.resolve(r).then(
        () => setTimeout(() => window.location.reload(), 50),
        () => window.location.reload(),
      );
    } catch {
      window.location.reload();
    }
  };

  return (
    <div
      role="alert"
      className="flex min-h-screen items-center justify-center bg-[#0a0a0f] p-6 text-slate-200"
    >
      <div className="w-full max-w-lg rounded-xl border border-slate-800 bg-slate-900 p-6 text-center">
        {logoOk && (
          <img
            src="/logo.png"
            alt="Quelvar Suite"
            className="mx-auto mb-4 h-16 w-16 rounded-xl"
            onError={() => setLogoOk(false)}
          />
        )}
        <h1 className="mb-2 text-2xl font-bold text-white">
          Something went wrong
        </h1>
        <p className="mb-2">
          {info.status !== undefined && `Error ${info.status} — `}the app hit an
          unexpected problem.
        </p>
        <p className="mb-4 text-sm text-slate-400">
          Try reloading. If it keeps happening, tap "Show details" and send the
          text below to{" "}
          <a
            className="text-orange-400 underline"
            href={`mailto:${SUPPORT_EMAIL}`}
          >
            {SUPPORT_EMAIL}
          </a>
          .
        </p>
        <div className="mb-4 flex justify-center gap-2">
          <button
            type="button"
            className="rounded-md bg-orange-600 px-4 py-2 text-white"
            onClick={() => window.location.reload()}
          >
            Reload
          </button>
          <button
            type="button"
            className="rounded-md border border-slate-600 px-4 py-2"
            onClick={goHome}
          >
            Go home
          </button>
          <button
            type="button"
            className="rounded-md border border-slate-600 px-4 py-2"
            onClick={() => setDetails((d) => !d)}
          >
            {details ? "Hide details" : "Show details"}
          </button>
        </div>
        {details && (
          <div
            data-testid="error-details"
            className="max-h-[40vh] overflow-auto rounded-md bg-black/40 p-3 text-left text-xs"
          >
            <p className="font-bold">{info.text}</p>
            {info.stack && (
              <pre className="mt-2 whitespace-pre-wrap">{info.stack}</pre>
            )}
          </div>
        )}
      </div>
    </div>
  );
}
