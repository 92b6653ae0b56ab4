// Time zones of the venue-day module: the fixed tables, the IANA zone of a tour date, zone
// abbreviations at a date, and the true length of a leg whose two ends are in different zones.
// The hour offsets of the two tables are fixed numbers; they do not follow daylight-saving time.

const byOffset = (table: Record<string, string>): Record<string, number> => {
  const out: Record<string, number> = {};
  for (const [offset, codes] of Object.entries(table))
    for (const code of codes.split(" ")) out[code] = Number(offset);
  return out;
};

/** IATA code -> hours from UTC. */
export const AIRPORT_UTC_OFFSETS = byOffset({
  "0": "LHR LGW STN MAN BHX EDI GLA LCY LTN NCL LBA LPL BRS CWL DUB ORK BFS BHD LIS OPO KEF LPA TFS TFN FUE ACE INV SOU",
  "1": "CDG ORY AMS FRA MUC BER DUS CGN HAM STR MAD BCN PMI AGP FCO MXP VCE NAP ZRH GVA VIE BRU CPH OSL ARN WAW KRK GDN PRG BUD NCE TLS MRS LYS BOD NTE BES BIQ BIO VLC IBZ SVQ ALC BLQ CTA PSA BRI PMO NUE LEJ BRE HAJ LUX BEG ZAG LJU INN SZG GOT MMX BGO TRD SVG LOS ABV",
  "2": "TLL RIX VNO HEL ATH OTP SOF TLV JNB CPT DUR CAI",
  "3": "IST DOH RUH JED KWI BAH NBO",
  "4": "DXB AUH MCT",
  "5": "TAS",
  "5.5": "DEL BOM BLR MAA CMB",
  "5.75": "KTM",
  "6": "DAC ALA",
  "7": "BKK HKT CNX CGK SUB HAN SGN PNH REP",
  "8": "SIN KUL HKG DPS MNL CEB PVG SHA PEK CAN TPE KHH PER",
  "9": "NRT HND KIX NGO ICN",
  "9.5": "ADL DRW",
  "10": "SYD MEL BNE CBR HBA CNS OOL AVV MCY",
  "12": "AKL WLG CHC ZQN DUD NAN SUV",
  "-3": "GRU GIG EZE",
  "-4": "YHZ SCL",
  "-5": "JFK EWR LGA BOS PHL DCA IAD MIA FLL TPA MCO ATL CLT RDU YYZ YUL BOG LIM",
  "-6": "ORD DFW IAH MSP STL MSY BNA AUS MCI YWG MEX",
  "-7": "DEN PHX SLC YYC YEG",
  "-8": "LAX SFO SEA SAN PDX LAS YVR",
});

/** Abbreviation -> hours from UTC ("AST" is UTC+3, "CST" UTC-6; China is "CST-CN"). */
export const TZ_ABBREVIATION_OFFSETS = byOffset({
  "0": "UTC GMT WET",
  "1": "CET BST WEST WAT",
  "2": "CEST EET SAST CAT",
  "3": "EEST TRT MSK EAT AST",
  "3.5": "IRST",
  "4": "GST",
  "4.5": "AFT",
  "5": "PKT",
  "5.5": "IST",
  "5.75": "NPT",
  "7": "ICT WIB",
  "8": "WITA SGT MYT PHT HKT CST-CN AWST",
  "9": "WIT JST KST",
  "9.5": "ACST",
  "10": "AEST",
  "10.5": "ACDT",
  "11": "AEDT",
  "12": "NZST FJT",
  "13": "NZDT",
  "-3": "ADT BRT ART",
  "-4": "EDT CLT VET",
  "-5": "EST CDT COT PET ECT",
  "-6": "CST MDT",
  "-7": "MST PDT",
  "-8": "PST AKDT",
  "-9": "AKST",
  "-10": "HST",
});

const pairs = (text: string): Record<string, string> =>
  Object.fromEntries(text.split(";").map((p) => p.trim().split(" ")));

/** Country code -> IANA zone. */
export const COUNTRY_TIMEZONES = pairs(
  "GB Europe/London; UK Europe/London; IE Europe/Dublin; FR Europe/Paris; DE Europe/Berlin; NL Europe/Amsterdam; BE Europe/Brussels; AT Europe/Vienna; CH Europe/Zurich; IT Europe/Rome; ES Europe/Madrid; PT Europe/Lisbon; DK Europe/Copenhagen; SE Europe/Stockholm; NO Europe/Oslo; FI Europe/Helsinki; PL Europe/Warsaw; CZ Europe/Prague; HU Europe/Budapest; RO Europe/Bucharest; BG Europe/Sofia; HR Europe/Zagreb; RS Europe/Belgrade; SI Europe/Ljubljana; SK Europe/Bratislava; EE Europe/Tallinn; LV Europe/Riga; LT Europe/Vilnius; GR Europe/Athens; LU Europe/Luxembourg; IS Atlantic/Reykjavik; MK Europe/Skopje; AL Europe/Tirane; BA Europe/Sarajevo; ME Europe/Podgorica; MD Europe/Chisinau; UA Europe/Kiev; BY Europe/Minsk; TR Europe/Istanbul; JP Asia/Tokyo; KR Asia/Seoul; SG Asia/Singapore; HK Asia/Hong_Kong; TW Asia/Taipei; PH Asia/Manila; TH Asia/Bangkok; VN Asia/Ho_Chi_Minh; MY Asia/Kuala_Lumpur; IL Asia/Jerusalem; AE Asia/Dubai; QA Asia/Qatar; SA Asia/Riyadh; NZ Pacific/Auckland; ZA Africa/Johannesburg; MA Africa/Casablanca; EG Africa/Cairo; NG Africa/Lagos; KE Africa/Nairobi",
);

const cities = (spec: string): Record<string, string> => {
  const out: Record<string, string> = {};
  for (const group of spec.split(";")) {
    const [names, zone] = group.split("=");
    for (const n of names.split(",")) out[n.trim()] = zone.trim();
  }
  return out;
};

/** Country code -> normalised city -> IANA zone, consulted before the world-cities data. */
export const CITY_TIMEZONE_OVERRIDES: Record<string, Record<string, string>> = {
  CA: cities(
    "montreal=America/Montreal;toronto,ottawa=America/Toronto;vancouver=America/Vancouver;calgary,edmonton=America/Edmonton;winnipeg=America/Winnipeg;halifax=America/Halifax",
  ),
  US: cities(
    "new york,new york city,nyc,brooklyn,boston,philadelphia,washington,atlanta,miami,orlando=America/New_York;chicago,nashville,austin,dallas,houston,minneapolis=America/Chicago;denver,salt lake city=America/Denver;phoenix=America/Phoenix;los angeles,san francisco,seattle,portland,san diego,las vegas=America/Los_Angeles;anchorage=America/Anchorage;honolulu=Pacific/Honolulu",
  ),
  GB: cities(
    "london,manchester,birmingham,glasgow,edinburgh,cardiff,belfast=Europe/London",
  ),
  IE: cities("dublin=Europe/Dublin"),
  FR: cities("paris,lyon,marseille,bordeaux,nice=Europe/Paris"),
  DE: cities("berlin,munich,hamburg,cologne,frankfurt=Europe/Berlin"),
  ES: cities("madrid,barcelona,valencia,seville=Europe/Madrid"),
  IT: cities("rome,milan,naples,florence=Europe/Rome"),
  NL: cities("amsterdam,rotterdam=Europe/Amsterdam"),
  BE: cities("brussels,antwerp=Europe/Brussels"),
  PT: cities("lisbon,porto=Europe/Lisbon"),
  CH: cities("zurich,geneva=Europe/Zurich"),
  AT: cities("vienna,salzburg=Europe/Vienna"),
  DK: cities("copenhagen=Europe/Copenhagen"),
  SE: cities("stockholm,gothenburg=Europe/Stockholm"),
  NO: cities("oslo,bergen=Europe/Oslo"),
  FI: cities("helsinki=Europe/Helsinki"),
  PL: cities("warsaw,krakow=Europe/Warsaw"),
  CZ: cities("prague=Europe/Prague"),
  JP: cities("tokyo,osaka,kyoto=Asia/Tokyo"),
  KR: cities("seoul=Asia/Seoul"),
  CN: cities("beijing,shanghai,guangzhou=Asia/Shanghai"),
  HK: cities("hong kong=Asia/Hong_Kong"),
  SG: cities("singapore=Asia/Singapore"),
  TH: cities("bangkok=Asia/Bangkok"),
  AU: cities(
    "sydney=Australia/Sydney;melbourne=Australia/Melbourne;brisbane=Australia/Brisbane;perth=Australia/Perth;adelaide=Australia/Adelaide",
  ),
  NZ: cities("auckland,wellington=Pacific/Auckland"),
  BR: cities("sao paulo,rio de janeiro=America/Sao_Paulo"),
  AR: cities("buenos aires=America/Argentina/Buenos_Aires"),
  MX: cities("mexico city=America/Mexico_City;tijuana=America/Tijuana"),
  ZA: cities("johannesburg,cape town=Africa/Johannesburg"),
};

const ALIAS_SOURCE: [string, string, string, ...string[]][] = [
  [
    "GB",
    "GBR",
    "UNITED KINGDOM",
    "UK",
    "GREAT BRITAIN",
    "ENGLAND",
    "SCOTLAND",
    "WALES",
    "NORTHERN IRELAND",
  ],
  ["US", "USA", "UNITED STATES", "UNITED STATES OF AMERICA"],
  ["CA", "CAN", "CANADA"],
  ["IE", "IRL", "IRELAND"],
  ["FR", "FRA", "FRANCE"],
  ["DE", "DEU", "GERMANY", "GER"],
  ["ES", "ESP", "SPAIN"],
  ["IT", "ITA", "ITALY"],
  ["NL", "NLD", "NETHERLANDS", "HOLLAND"],
  ["BE", "BEL", "BELGIUM"],
  ["PT", "PRT", "PORTUGAL"],
  ["CH", "CHE", "SWITZERLAND"],
  ["AT", "AUT", "AUSTRIA"],
  ["DK", "DNK", "DENMARK"],
  ["SE", "SWE", "SWEDEN"],
  ["NO", "NOR", "NORWAY"],
  ["FI", "FIN", "FINLAND"],
  ["PL", "POL", "POLAND"],
  ["CZ", "CZE", "CZECH REPUBLIC", "CZECHIA"],
  ["JP", "JPN", "JAPAN"],
  ["KR", "KOR", "SOUTH KOREA", "KOREA, REPUBLIC OF"],
  ["CN", "CHN", "CHINA"],
  ["HK", "HKG", "HONG KONG"],
  ["SG", "SGP", "SINGAPORE"],
  ["TH", "THA", "THAILAND"],
  ["AU", "AUS", "AUSTRALIA"],
  ["NZ", "NZL", "NEW ZEALAND"],
  ["BR", "BRA", "BRAZIL"],
  ["AR", "ARG", "ARGENTINA"],
  ["MX", "MEX", "MEXICO"],
  ["ZA", "ZAF", "SOUTH AFRICA"],
];

/** Upper-cased country text -> ISO code. */
export const COUNTRY_ALIASES: Record<string, string> = Object.fromEntries(
  ALIAS_SOURCE.flatMap(([code, ...names]) =>
    [code, ...names].map((n) => [n, code]),
  ),
);

const zones = (spec: string): Record<string, [string, string]> => {
  const out: Record<string, [string, string]> = {};
  for (const group of spec.split(";")) {
    const [names, abbr] = group.trim().split(" ");
    const [std, dst] = abbr.split("/");
    for (const z of names.split(",")) out[z] = [std, dst ?? std];
  }
  return out;
};

/** IANA zone -> [standard, daylight] abbreviations. */
export const ZONE_ABBREVIATIONS = zones(
  "America/New_York,America/Toronto,America/Montreal,America/Detroit,America/Indiana/Indianapolis EST/EDT;America/Chicago,America/Winnipeg,America/Mexico_City CST/CDT;America/Denver,America/Edmonton MST/MDT;America/Phoenix MST;America/Los_Angeles,America/Vancouver,America/Tijuana PST/PDT;America/Anchorage AKST/AKDT;Pacific/Honolulu HST;America/Halifax AST/ADT;America/St_Johns NST/NDT;Europe/London GMT/BST;Europe/Dublin GMT/IST;Europe/Lisbon WET/WEST;Europe/Paris,Europe/Berlin,Europe/Madrid,Europe/Rome,Europe/Amsterdam,Europe/Brussels,Europe/Vienna,Europe/Zurich,Europe/Prague,Europe/Warsaw,Europe/Stockholm,Europe/Oslo,Europe/Copenhagen CET/CEST;Europe/Helsinki,Europe/Athens,Europe/Bucharest EET/EEST;Europe/Istanbul TRT;Europe/Moscow MSK;Asia/Tokyo JST;Asia/Seoul KST;Asia/Shanghai CST;Asia/Hong_Kong HKT;Asia/Singapore SGT;Asia/Bangkok ICT;Asia/Jakarta WIB;Asia/Manila PHT;Asia/Taipei CST;Asia/Kolkata IST;Asia/Dubai GST;Australia/Sydney,Australia/Melbourne AEST/AEDT;Australia/Brisbane AEST;Australia/Adelaide ACST/ACDT;Australia/Perth AWST;Pacific/Auckland NZST/NZDT;America/Sao_Paulo BRT;America/Argentina/Buenos_Aires ART;America/Santiago CLT/CLST;America/Lima PET;Africa/Johannesburg SAST;Africa/Cairo EET/EEST;Africa/Lagos WAT",
);

const REVERSE_LOOKUP_ZONES =
  "America/New_York America/Chicago America/Denver America/Los_Angeles America/Toronto America/Vancouver America/Phoenix America/Anchorage Pacific/Honolulu America/Mexico_City America/Halifax America/St_Johns Europe/London Europe/Dublin Europe/Berlin Europe/Paris Europe/Madrid Europe/Rome Europe/Amsterdam Europe/Brussels Europe/Vienna Europe/Zurich Europe/Prague Europe/Warsaw Europe/Stockholm Europe/Oslo Europe/Copenhagen Europe/Helsinki Europe/Athens Europe/Lisbon Asia/Tokyo Asia/Seoul Asia/Shanghai Asia/Hong_Kong Asia/Singapore Asia/Bangkok Asia/Dubai Asia/Kolkata Australia/Sydney Australia/Melbourne Australia/Brisbane Australia/Perth Australia/Adelaide Pacific/Auckland America/Sao_Paulo America/Argentina/Buenos_Aires Africa/Johannesburg Africa/Cairo".split(
    " ",
  );

/** One city record of the world-cities data. */
export interface CityRecord {
  city: string;
  city_ascii?: string;
  country: string;
  iso2: string;
  iso3: string;
  province?: string;
  pop?: number;
  timezone: string;
}
export interface CityData {
  lookupViaCity(name: string): CityRecord[];
  cityMapping: CityRecord[];
}

let citiesLoad: Promise<CityData> | null = null;
/** The world-cities data, loaded once on first use and shared by every caller. */
export function loadCities(): Promise<CityData> {
  citiesLoad ??= import("city-timezones").then(
    (m) => ((m as { default?: CityData }).default ?? m) as CityData,
  );
  return citiesLoad;
}

export const normaliseCityName = (text: string): string =>
  text
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .toLowerCase()
    .trim();

export const resolveCountryCode = (text?: string | null): string | null =>
  text ? (COUNTRY_ALIASES[text.toUpperCase().trim()] ?? null) : null;

export function zoneFromCity(
  data: CityData | null,
  city?: string | null,
  country?: string | null,
): string | null {
  if (!city || !country) return null;
  const code = resolveCountryCode(country);
  const override = code
    ? CITY_TIMEZONE_OVERRIDES[code]?.[normaliseCityName(city)]
    : undefined;
  if (override) return override;
  if (!data) return null;
  const matches = data.lookupViaCity(city) ?? [];
  const upper = country.toUpperCase().trim();
  const hit =
    matches.find((c) => code && c.iso2 === code) ??
    matches.find((c) => c.iso2 === upper) ??
    matches.find((c) => c.iso3 === upper) ??
    matches.find((c) => c.country?.toUpperCase() === upper);
  return hit?.timezone ?? null;
}

export const zoneFromCountry = (country?: string | null): string | null =>
  country ? (COUNTRY_TIMEZONES[country.toUpperCase().trim()] ?? null) : null;

export function resolveZone(
  data: CityData | null,
  p: {
    venueCity?: string | null;
    venueCountry?: string | null;
    accCity?: string | null;
    accCountry?: string | null;
  },
): string | null {
  return (
    zoneFromCity(data, p.venueCity, p.venueCountry) ??
    zoneFromCountry(p.venueCountry) ??
    zoneFromCity(data, p.accCity, p.accCountry) ??
    zoneFromCountry(p.accCountry)
  );
}

const formatters = new Map<string, Intl.DateTimeFormat>();
function formatter(key: string, make: () => Intl.DateTimeFormat) {
  let f = formatters.get(key);
  if (!f) {
    f = make();
    formatters.set(key, f);
  }
  return f;
}

/** The zone's UTC offset at the instant, in minutes (0 when it cannot be read). */
export function zoneOffsetMinutes(zone: string, instant: Date): number {
  try {
    const name =
      formatter(
        `off|${zone}`,
        () =>
          new Intl.DateTimeFormat("en-US", {
            timeZone: zone,
            timeZoneName: "longOffset",
          }),
      )
        .formatToParts(instant)
        .find((p) => p.type === "timeZoneName")?.value ?? "";
    const m = /GMT([+-])(\d{1,2})(?::(\d{2}))?/.exec(name);
    if (!m) return 0;
    const minutes = Number(m[2]) * 60 + Number(m[3] ?? 0);
    return m[1] === "-" ? -minutes : minutes;
  } catch {
    return 0;
  }
}

/** Whether the zone observes daylight-saving time at the instant (false when unknown). */
export function isDaylightTime(zone: string, instant: Date): boolean {
  try {
    const y = instant.getUTCFullYear();
    const jan = zoneOffsetMinutes(zone, new Date(Date.UTC(y, 0, 1)));
    const jul = zoneOffsetMinutes(zone, new Date(Date.UTC(y, 6, 1)));
    if (jan === jul) return false;
    return zoneOffsetMinutes(zone, instant) === Math.max(jan, jul);
  } catch {
    return false;
  }
}

const GMT_FORM = /^GMT([+-]\d.*)?$/;
function shortName(zone: string, locale: string, date: Date): string | null {
  return (
    formatter(
      `abbr|${locale}|${zone}`,
      () =>
        new Intl.DateTimeFormat(locale, {
          timeZone: zone,
          timeZoneName: "short",
        }),
    )
      .formatToParts(date)
      .find((p) => p.type === "timeZoneName")?.value ?? null
  );
}

export function zoneAbbreviation(
  zone: string | null | undefined,
  date: Date = new Date(),
): string | null {
  if (!zone || Number.isNaN(date.getTime())) return null;
  try {
    const known = ZONE_ABBREVIATIONS[zone];
    if (known) return isDaylightTime(zone, date) ? known[1] : known[0];
    const us = shortName(zone, "en-US", date);
    if (us && !GMT_FORM.test(us)) return us;
    const gb = shortName(zone, "en-GB", date);
    if (gb && !GMT_FORM.test(gb)) return gb;
    return gb;
  } catch {
    return null;
  }
}

export function zoneFromAbbreviation(
  abbr: string | null | undefined,
  date: Date = new Date(),
): string | null {
  if (!abbr) return null;
  const wanted = abbr.toUpperCase();
  return (
    REVERSE_LOOKUP_ZONES.find(
      (z) => zoneAbbreviation(z, date)?.toUpperCase() === wanted,
    ) ?? null
  );
}

const HM = /^(\d{1,2}):(\d{2})/;
/** "H:MM" or "HH:MM" (seconds ignored) as minutes of the day, or null. */
export function minutesOfDay(time?: string | null): number | null {
  const m = HM.exec((time ?? "").trim());
  if (!m) return null;
  const h = Number(m[1]);
  const min = Number(m[2]);
  return h <= 23 && min <= 59 ? h * 60 + min : null;
}

export function crossZoneMinutes(
  start: string | null | undefined,
  end: string | null | undefined,
  dep: number,
  arr: number,
  extraDays = 0,
): number | null {
  const s = minutesOfDay(start);
  const e = minutesOfDay(end);
  if (s === null || e === null) return null;
  let minutes = e + Math.max(0, extraDays) * 1440 - s - (arr - dep) * 60;
  if (minutes < 0) minutes += 1440;
  if (minutes <= 0 || minutes > 1440) return null;
  return Math.round(minutes);
}

const ROUTE = /\b([A-Z]{3})\b\s*(?:→|->|to|–|-)\s*\b([A-Z]{3})\b/;
export function parseRouteAirports(
  title?: string | null,
): { dep: string; arr: string } | null {
  const m = ROUTE.exec(title ?? "");
  if (!m) return null;
  const [, dep, arr] = m;
  return dep in AIRPORT_UTC_OFFSETS && arr in AIRPORT_UTC_OFFSETS
    ? { dep, arr }
    : null;
}

export function durationFromAirports(
  start: string | null | undefined,
  end: string | null | undefined,
  dep: string,
  arr: string,
  extraDays = 0,
): number | null {
  const d = AIRPORT_UTC_OFFSETS[dep];
  const a = AIRPORT_UTC_OFFSETS[arr];
  if (d === undefined || a === undefined) return null;
  return crossZoneMinutes(start, end, d, a, extraDays);
}

export function durationFromTitle(
  title: string | null | undefined,
  start: string | null | undefined,
  end: string | null | undefined,
  extraDays = 0,
): number | null {
  const r = parseRouteAirports(title);
  return r ? durationFromAirports(start, end, r.dep, r.arr, extraDays) : null;
}

export function durationFromAbbreviations(
  start: string | null | undefined,
  end: string | null | undefined,
  depAbbr: string | null | undefined,
  arrAbbr: string | null | undefined,
  extraDays = 0,
): number | null {
  if (!depAbbr || !arrAbbr) return null;
  const d = TZ_ABBREVIATION_OFFSETS[depAbbr.toUpperCase()];
  const a = TZ_ABBREVIATION_OFFSETS[arrAbbr.toUpperCase()];
  if (d === undefined || a === undefined) return null;
  return crossZoneMinutes(start, end, d, a, extraDays);
}

/** Today's date ("YYYY-MM-DD") and the minute of the day in a zone (the computer's when null). */
export function clockInZone(
  zone: string | null,
  now: Date = new Date(),
): { date: string; minutes: number } {
  try {
    if (zone) {
      const parts = formatter(
        `clock|${zone}`,
        () =>
          new Intl.DateTimeFormat("en-CA", {
            timeZone: zone,
            year: "numeric",
            month: "2-digit",
            day: "2-digit",
            hour: "2-digit",
            minute: "2-digit",
            hourCycle: "h23",
          }),
      ).formatToParts(now);
      const get = (t: string) => parts.find((p) => p.type === t)?.value ?? "";
      return {
        date: `${get("year")}-${get("month")}-${get("day")}`,
        minutes: Number(get("hour")) * 60 + Number(get("minute")),
      };
    }
  } catch {
    // An unusable zone falls back to the computer's clock.
  }
  const pad = (n: number) => String(n).padStart(2, "0");
  return {
    date: `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`,
    minutes: now.getHours() * 60 + now.getMinutes(),
  };
}
