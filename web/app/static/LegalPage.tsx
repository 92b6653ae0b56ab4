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
    <div className="min-h-screen bg-[#0a0a0f] px-4 py-10 text-slate-200">
      <div className="mx-auto max-w-3xl">
        <Link
          to="/landing"
          className="mb-6 inline-flex items-center gap-2 text-sm text-orange-400 hover:text-orange-300"
        >
          <ArrowLeft className="h-4 w-4" /> Back to Home
        </Link>
        <div className="mb-2 flex items-center gap-3">
          <img
            src="/logo.png"
            alt="Quelvar Suite"
            className="h-10 w-10 rounded-lg"
          />
          <h1 className="text-3xl font-bold text-white">{title}</h1>
        </div>
        <p className="mb-8 text-sm text-slate-400">
          Last updated: December 30, 2024
        </p>
        <div className="space-y-6 rounded-xl border border-slate-800 bg-slate-900/70 p-6">
          {sections.map((s) => (
            <section key={s.heading}>
              <h2 className="mb-2 text-xl font-semibold text-white">
                {s.heading}
              </h2>
              <div className="space-y-2 leading-relaxed text-slate-300">
                {s.body}
              </div>
            </section>
          ))}
          <p className="border-t border-slate-800 pt-4 text-sm text-slate-400">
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
        <a className="text-orange-400 underline" href={`mailto:${email}`}>
          {email}
        </a>
      </p>
      <p>
        Website:{" "}
        <a
          className="text-orange-400 underline"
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
