import { PRIVACY_EMAIL, WEBSITE_URL } from "../../kit/config";
import { ContactLines, LegalPage, type LegalSection } from "./LegalPage";

const p = (text: string) => <p>{text}</p>;

const SECTIONS: LegalSection[] = [
  {
    heading: "Introduction",
    body: p(
      "This policy explains what Quelvar Suite collects when you use it, why, and the choices you have.",
    ),
  },
  {
    heading: "Information We Collect",
    body: p(
      "Your account details, the tour, budget, logistics and team data you enter, and technical logs needed to keep the service running.",
    ),
  },
  {
    heading: "How We Use Your Information",
    body: p(
      "To provide the application, keep your devices in sync, let your team work together and answer support requests.",
    ),
  },
  {
    heading: "Google User Data",
    body: p(
      "When you connect a Google mailbox, we read only the messages you choose to import, and never use them for advertising.",
    ),
  },
  {
    heading: "Data Storage and Security",
    body: p(
      "Data is stored with access rules per user and team, sent over encrypted connections, and kept on your device for offline use.",
    ),
  },
  {
    heading: "Data Retention",
    body: p(
      "We keep your data while your account is active and delete it within a reasonable time after you ask us to.",
    ),
  },
  {
    heading: "Data Sharing",
    body: p(
      "We share data only with the members you invite and with the processors that run the service for us; we do not sell it.",
    ),
  },
  {
    heading: "Your Rights",
    body: p(
      "You may access, correct, export or delete your personal data by contacting us.",
    ),
  },
  {
    heading: "Cookies and Tracking",
    body: p(
      "The application uses local storage for sign-in and preferences; it does not use advertising trackers.",
    ),
  },
  {
    heading: "Third-Party Services",
    body: p(
      "Maps, exchange rates, weather and e-mail are provided by third parties under their own terms.",
    ),
  },
  {
    heading: "Children's Privacy",
    body: p(
      "The service is not meant for children under 16 and we do not knowingly collect their data.",
    ),
  },
  {
    heading: "Changes to This Policy",
    body: p(
      "We will announce material changes in the application before they take effect.",
    ),
  },
  {
    heading: "International Data Transfers",
    body: p(
      "Where data leaves your country, we rely on recognised safeguards for the transfer.",
    ),
  },
  {
    heading: "Contact Us",
    body: <ContactLines email={PRIVACY_EMAIL} website={WEBSITE_URL} />,
  },
];

export default function Privacy() {
  return (
    <LegalPage
      title="Privacy Policy"
      sections={SECTIONS}
      closing="By using Quelvar Suite you acknowledge this Privacy Policy."
    />
  );
}
