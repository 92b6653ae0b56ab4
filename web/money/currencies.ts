// The currencies a tour, its deals and its incomes are kept in.

export interface TourCurrency {
  code: string;
  symbol: string;
  /** English name, e.g. "British Pound". */
  name: string;
}

/** Currencies offered by the dialog, in display order. */
export const TOUR_CURRENCIES: readonly TourCurrency[] = Object.freeze(
  [
    { code: "GBP", symbol: "£", name: "British Pound" },
    { code: "USD", symbol: "$", name: "US Dollar" },
    { code: "EUR", symbol: "€", name: "Euro" },
    { code: "CAD", symbol: "C$", name: "Canadian Dollar" },
    { code: "AUD", symbol: "A$", name: "Australian Dollar" },
    { code: "JPY", symbol: "¥", name: "Japanese Yen" },
    { code: "CHF", symbol: "Fr", name: "Swiss Franc" },
    { code: "CNY", symbol: "¥", name: "Chinese Yuan" },
    { code: "HKD", symbol: "HK$", name: "Hong Kong Dollar" },
    { code: "NZD", symbol: "NZ$", name: "New Zealand Dollar" },
    { code: "SEK", symbol: "kr", name: "Swedish Krona" },
    { code: "KRW", symbol: "₩", name: "South Korean Won" },
    { code: "SGD", symbol: "S$", name: "Singapore Dollar" },
    { code: "NOK", symbol: "kr", name: "Norwegian Krone" },
    { code: "MXN", symbol: "$", name: "Mexican Peso" },
    { code: "INR", symbol: "₹", name: "Indian Rupee" },
    { code: "RUB", symbol: "₽", name: "Russian Ruble" },
    { code: "ZAR", symbol: "R", name: "South African Rand" },
    { code: "TRY", symbol: "₺", name: "Turkish Lira" },
    { code: "BRL", symbol: "R$", name: "Brazilian Real" },
    { code: "TWD", symbol: "NT$", name: "Taiwan Dollar" },
    { code: "DKK", symbol: "kr", name: "Danish Krone" },
    { code: "PLN", symbol: "zł", name: "Polish Zloty" },
    { code: "THB", symbol: "฿", name: "Thai Baht" },
    { code: "IDR", symbol: "Rp", name: "Indonesian Rupiah" },
    { code: "HUF", symbol: "Ft", name: "Hungarian Forint" },
    { code: "CZK", symbol: "Kč", name: "Czech Koruna" },
    { code: "ILS", symbol: "₪", name: "Israeli Shekel" },
    { code: "CLP", symbol: "$", name: "Chilean Peso" },
    { code: "PHP", symbol: "₱", name: "Philippine Peso" },
    { code: "AED", symbol: "dh", name: "UAE Dirham" },
    { code: "COP", symbol: "$", name: "Colombian Peso" },
    { code: "SAR", symbol: "﷼", name: "Saudi Riyal" },
    { code: "MYR", symbol: "RM", name: "Malaysian Ringgit" },
    { code: "RON", symbol: "lei", name: "Romanian Leu" },
  ].map((c) => Object.freeze(c)),
);
