import { ArrowLeft } from "lucide-react";
import type { ReactNode } from "react";
import { Link } from "react-router";

export interface LegalSection {
  heading: string;
  body: ReactNode;
}

/** The frame both legal pages share: back link, logo and title, date line, one card. */
export function LegalPage({
  title,
  sections,
  closing,
}: {
  title: string;
  sections: LegalSection[];
  closing: ReactNode;
}) {
  return (
    <div className="min-h-screen bg-background px-4 py-10 text-foreground">
      <div className="mx-auto max-w-3xl">
        <Link
          to="/landing"
          className="mb-6 inline-flex items-center gap-2 text-sm text-orange-700 hover:text-orange-600 dark:text-orange-400 dark:hover:text-orange-300"
        >
          <ArrowLeft className="h-4 w-4" /> Back to Home
        </Link>
        <div className="mb-2 flex items-center gap-3">
          <img
            src="/logo.png"
            alt="Quelvar Suite"
            className="h-10 w-10 rounded-lg"
          />
          <h1 className="text-3xl font-bold">{title}</h1>
        </div>
        <p className="mb-8 text-sm text-muted-foreground">
          Last updated: December 30, 2024
        </p>
        <div className="space-y-6 rounded-xl border bg-card p-6 text-card-foreground">
          {sections.map((s) => (
            <section key={s.heading}>
              <h2 className="mb-2 text-xl font-semibold">{s.heading}</h2>
              <div className="space-y-2 leading-relaxed">{s.body}</div>
            </section>
          ))}
          <p className="border-t pt-4 text-sm text-muted-foreground">
            {closing}
          </p>
        </div>
      </div>
    </div>
  );
}

export function ContactLines({
  email,
  website,
}: {
  email: string;
  website: string;
}) {
  return (
    <>
      <p>
        Email:{" "}
        <a
          className="text-orange-700 underline dark:text-orange-400"
          href={`mailto:${email}`}
        >
          {email}
        </a>
      </p>
      <p>
        Website:{" "}
        <a
          className="text-orange-700 underline dark:text-orange-400"
          href={website}
          target="_blank"
          rel="noopener noreferrer"
        >
          {website}
        </a>
      </p>
    </>
  );
}
