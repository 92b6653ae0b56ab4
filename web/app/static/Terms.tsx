import { LEGAL_EMAIL, WEBSITE_URL } from "../../kit/config";
import { ContactLines, LegalPage, type LegalSection } from "./LegalPage";

const p = (text: string) => <p>{text}</p>;

const SECTIONS: LegalSection[] = [
  {
    heading: "1. Description of Service",
    body: p(
      "Quelvar Suite is software for planning and running tours: budgets, logistics, advancing, riders, merchandise and team access.",
    ),
  },
  {
    heading: "2. Eligibility and Accounts",
    body: p(
      "You must be able to enter a binding agreement and keep your sign-in details secret; you are responsible for activity on your account.",
    ),
  },
  {
    heading: "3. User Content and Ownership",
    body: p(
      "You keep ownership of what you enter. You grant us the rights needed to store, sync and show it to the people you share it with.",
    ),
  },
  {
    heading: "4. Acceptable Use",
    body: p(
      "Do not misuse the service, break the law with it, or try to reach data you have not been given access to.",
    ),
  },
  {
    heading: "5. Third-Party Services",
    body: p(
      "Some features rely on third-party services whose availability and terms are outside our control.",
    ),
  },
  {
    heading: "6. Service Availability and Changes",
    body: p(
      "We aim for a reliable service but may change, suspend or end features with reasonable notice.",
    ),
  },
  {
    heading: "7. Disclaimers and Limitation of Liability",
    body: p(
      "The service is provided as is. To the extent the law allows, we are not liable for indirect or consequential losses.",
    ),
  },
  {
    heading: "8. Data Backup and Loss",
    body: p(
      "Keep your own copies of important documents; exports are available throughout the application.",
    ),
  },
  {
    heading: "9. Termination",
    body: p(
      "You may stop using the service at any time. We may suspend accounts that break these terms.",
    ),
  },
  {
    heading: "10. Intellectual Property",
    body: p(
      "The software, its name and its logo remain ours; these terms grant you a licence to use them.",
    ),
  },
  {
    heading: "11. Indemnification",
    body: p(
      "You agree to cover claims that arise from your breach of these terms or your content.",
    ),
  },
  {
    heading: "12. Modifications to Terms",
    body: p(
      "We may update these terms and will tell you in the application before changes apply.",
    ),
  },
  {
    heading: "13. Governing Law and Disputes",
    body: p(
      "These terms are governed by the law of the maker's place of business, whose courts settle disputes.",
    ),
  },
  {
    heading: "14. Entire Agreement",
    body: p(
      "These terms and the Privacy Policy are the whole agreement between you and us about the service.",
    ),
  },
  {
    heading: "15. Contact Information",
    body: <ContactLines email={LEGAL_EMAIL} website={WEBSITE_URL} />,
  },
];

export default function Terms() {
  return (
    <LegalPage
      title="Terms of Service"
      sections={SECTIONS}
      closing="By using Quelvar Suite you agree to these Terms of Service."
    />
  );
}
