// Cash receipts of a show in the real program, reached from Home through the tour's "Merch" tile:
// a seller's payment signed on both pads with the pointer whose receipt's save is cancelled (the
// payment kept, the page saying the PDF was not saved), one saved with its receipt PDF, and a
// customer's cash receipt. Each PDF goes through the program's native save dialog and is read
// back (its text, and the signatures drawn in it), each notice is checked in the page, and the
// receipts, the payment's signatures and its expense are checked on the backend.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { rows } from "../browser/backend-session.mjs";
import { startDriver } from "./harness.mjs";
import {
  clickOn,
  onBackend,
  openFromHome,
  ownerWorld,
  press,
  signedIn,
  skipMainPath,
  type,
} from "./main-path-steps.mjs";
import {
  dialogClosed,
  exported,
  holds,
  noSaveNotice,
  openDialog,
  pdfText,
  pngSize,
  saveAnswers,
  saveAsked,
  ownNoticeOnly,
  sign,
  storedObject,
} from "./export-steps.mjs";

const skip = skipMainPath("the desktop cash receipts");
const DIALOG = "[role=dialog]";

describe(
  "a show's cash receipts saved by the desktop program",
  { skip },
  () => {
    let driver, world;

    before(async () => {
      driver = await startDriver();
      world = await ownerWorld("PayOut", {
        artist: { merch_module_enabled: true },
        dates: [
          {
            date: "2031-05-02",
            name: "Amsterdam",
            venue_name: "Paradiso",
            day_type: "show_day",
          },
        ],
      });
    });
    after(async () => {
      await driver?.stop();
      await world?.drop();
    });

    it("saves a signed seller payment's receipt and a customer's receipt, each read back", async () => {
      const { user, band, tourName, tourId } = world;
      const [show] = world.dates;
      const tour = tourName.replace(/ /g, "_");
      const answers = saveAnswers([
        null, // the first payment's receipt, cancelled
        "payment.pdf",
        "sale.pdf",
      ]);
      await signedIn(
        driver,
        user,
        { dialogAnswers: answers },
        async (app, ui) => {
          // The show's merch: a seller paid in cash, both signatures drawn with the pointer.
          await openFromHome(app, ui, {
            artist: band,
            tour: tourName,
            module: "Merch",
          });
          await clickOn(app, "[data-testid=merch-show-link]", "Paradiso");
          await ui.see("Tonight's net settlement");
          const payment = async (name, contact, amount) => {
            await openDialog(app, "+ Seller payment", "Seller cash payment");
            await type(app, "Seller name", name, DIALOG);
            await type(app, "Contact (optional)", contact, DIALOG);
            await type(app, "Amount", amount, DIALOG);
            await sign(app, "Issued by (TM / tour) signature");
            await sign(app, "Seller signature");
          };
          // The receipt's save cancelled: the payment is kept, and the page says the PDF was
          // not saved rather than that it was generated.
          await payment("Sam Seller", "sam@example.test", "25");
          await saveAsked(app, () => press(app, "Save + generate PDF", DIALOG));
          await ui.see("The receipt PDF was not saved.");
          await dialogClosed(app, "Seller cash payment");
          await noSaveNotice(app, ["receipt generated"]);
          await onBackend(
            "merch_cash_receipts",
            `tour_date_id=eq.${show.id}`,
            (r) => r.recipient_name === "Sam Seller" && !!r.budget_entry_id,
            "the payment whose receipt was not saved",
          );
          await payment("Sarah Seller", "sarah@example.test", "40");
          const paidPdf = await exported(
            app,
            ui,
            "payment.pdf",
            "Payment recorded + receipt generated",
            () => press(app, "Save + generate PDF", DIALOG),
          );
          await ownNoticeOnly(app, "payment.pdf");
          await dialogClosed(app, "Seller cash payment");
          assert.equal(
            paidPdf.proposed,
            `seller-payment-${tour}-2031-05-02-Paradiso.pdf`,
          );
          holds(
            pdfText(paidPdf.file),
            [
              "PAYMENT TO SELLER",
              "40.00",
              "Sarah Seller",
              "Received by Sarah Seller",
              "2 May 2031",
            ],
            "the seller's receipt",
          );
          // Both signatures are drawn in it (the artist has no logo: they are its only images).
          const images = execFileSync("pdfimages", ["-list", paidPdf.file], {
            encoding: "utf8",
          })
            .trim()
            .split("\n")
            .slice(2);
          assert.equal(images.length, 2, images.join("\n"));
          // The payment on the backend with both signatures stored as images, and the cash
          // paid entered as the tour's expense.
          const paid = await onBackend(
            "merch_cash_receipts",
            `tour_date_id=eq.${show.id}`,
            (r) =>
              r.receipt_type === "seller_payment" &&
              r.recipient_name === "Sarah Seller" &&
              r.recipient_contact === "sarah@example.test" &&
              Number(r.amount) === 40 &&
              r.currency === "GBP" &&
              !!r.budget_entry_id,
            "the seller's payment",
          );
          for (const drawn of [
            paid.issuer_signature_url,
            paid.recipient_signature_url,
          ])
            assert.ok(pngSize(await storedObject(drawn)).width > 0);
          const [expense] = await rows(
            "expenses",
            `id=eq.${paid.budget_entry_id}`,
          );
          assert.deepEqual(
            [
              expense?.tour_id,
              Number(expense?.amount),
              expense?.category,
              expense?.payment_method,
            ],
            [tourId, 40, "salaries", "cash"],
          );

          // A customer's cash receipt: no signatures, its PDF issued at once.
          await openDialog(app, "+ Customer", "Cash receipt to customer");
          await type(app, "Customer name (optional)", "Kim Customer", DIALOG);
          await type(app, "Amount", "15", DIALOG);
          const sale = await exported(
            app,
            ui,
            "sale.pdf",
            "Receipt issued",
            () => press(app, "Issue receipt", DIALOG),
          );
          await ownNoticeOnly(app, "sale.pdf");
          assert.equal(
            sale.proposed,
            `cash-receipt-${tour}-2031-05-02-Paradiso.pdf`,
          );
          holds(
            pdfText(sale.file),
            [
              "Cash sale receipt",
              "AMOUNT RECEIVED",
              "15.00",
              "Received from",
              "Kim Customer",
              "Merchandise",
            ],
            "the customer's receipt",
          );
          await onBackend(
            "merch_cash_receipts",
            `tour_date_id=eq.${show.id}`,
            (r) =>
              r.receipt_type === "customer_sale" &&
              r.recipient_name === "Kim Customer" &&
              Number(r.amount) === 15 &&
              r.issuer_signature_url === null &&
              r.recipient_signature_url === null,
            "the customer's receipt",
          );
        },
      );
    });
  },
);
