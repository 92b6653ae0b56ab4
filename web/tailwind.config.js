import defaults from "tailwindcss/colors";

/** A palette colour that the theme's variables (index.css) set per mode: "r g b". */
const themed = (name) => `rgb(var(--${name}) / <alpha-value>)`;

/** @type {import('tailwindcss').Config} */
export default {
  darkMode: ["class"],
  content: {
    // Paths are relative to this file, wherever the build starts.
    relative: true,
    files: [
      "./index.html",
      "./{app,kit,money,places,identity,tours,budget,road,venue-day,advance,riders,merch,messages,venues,sync,data,maps}/**/*.{ts,tsx}",
    ],
  },
  theme: {
    extend: {
      borderRadius: {
        lg: "var(--radius)",
        md: "calc(var(--radius) - 2px)",
        sm: "calc(var(--radius) - 4px)",
      },
      colors: {
        // Muted greys and the "good" green are read as text on the page's own background in
        // both modes, so each mode gets the shade that keeps 4.5:1 there.
        slate: {
          ...defaults.slate,
          400: themed("slate-400"),
          500: themed("slate-500"),
        },
        green: { ...defaults.green, 600: themed("green-600") },
        background: "hsl(var(--background))",
        foreground: "hsl(var(--foreground))",
        card: {
          DEFAULT: "hsl(var(--card))",
          foreground: "hsl(var(--card-foreground))",
        },
        popover: {
          DEFAULT: "hsl(var(--popover))",
          foreground: "hsl(var(--popover-foreground))",
        },
        primary: {
          DEFAULT: "hsl(var(--primary))",
          foreground: "hsl(var(--primary-foreground))",
        },
        secondary: {
          DEFAULT: "hsl(var(--secondary))",
          foreground: "hsl(var(--secondary-foreground))",
        },
        muted: {
          DEFAULT: "hsl(var(--muted))",
          foreground: "hsl(var(--muted-foreground))",
        },
        accent: {
          DEFAULT: "hsl(var(--accent))",
          foreground: "hsl(var(--accent-foreground))",
        },
        destructive: {
          DEFAULT: "hsl(var(--destructive))",
          foreground: "hsl(var(--destructive-foreground))",
        },
        border: "hsl(var(--border))",
        input: "hsl(var(--input))",
        ring: "hsl(var(--ring))",
        chart: {
          1: "hsl(var(--chart-1))",
          2: "hsl(var(--chart-2))",
          3: "hsl(var(--chart-3))",
          4: "hsl(var(--chart-4))",
          5: "hsl(var(--chart-5))",
        },
        sidebar: {
          DEFAULT: "hsl(var(--sidebar-background))",
          foreground: "hsl(var(--sidebar-foreground))",
          primary: "hsl(var(--sidebar-primary))",
          "primary-foreground": "hsl(var(--sidebar-primary-foreground))",
          accent: "hsl(var(--sidebar-accent))",
          "accent-foreground": "hsl(var(--sidebar-accent-foreground))",
          border: "hsl(var(--sidebar-border))",
          ring: "hsl(var(--sidebar-ring))",
        },
      },
      // Filled status colours carry white text in both modes.
      backgroundColor: { green: { 600: "#15803d" } },
      // The destructive fill is dark in the dark mode; as text it needs a light shade there.
      textColor: { destructive: { DEFAULT: "hsl(var(--destructive-text))" } },
      keyframes: {
        "accordion-down": {
          from: { height: "0" },
          to: { height: "var(--radix-accordion-content-height)" },
        },
        "accordion-up": {
          from: { height: "var(--radix-accordion-content-height)" },
          to: { height: "0" },
        },
        // The separate translate and scale properties add to an element's own transform: a
        // dialog centred by its transform stays where it is while it fades in or out. Animating
        // `transform` itself replaced the centring, so a dialog slid in from the window's centre
        // and a click aimed while it moved could land beside it and close it.
        enter: {
          from: {
            opacity: "var(--tw-enter-opacity, 1)",
            translate:
              "var(--tw-enter-translate-x, 0) var(--tw-enter-translate-y, 0)",
            scale: "var(--tw-enter-scale, 1)",
          },
        },
        exit: {
          to: {
            opacity: "var(--tw-exit-opacity, 1)",
            translate:
              "var(--tw-exit-translate-x, 0) var(--tw-exit-translate-y, 0)",
            scale: "var(--tw-exit-scale, 1)",
          },
        },
      },
      animation: {
        "accordion-down": "accordion-down 0.2s ease-out",
        "accordion-up": "accordion-up 0.2s ease-out",
        in: "enter 150ms ease-out",
        out: "exit 150ms ease-in",
      },
    },
  },
  plugins: [],
};
