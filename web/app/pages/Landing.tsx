export { default } from "../../identity/pages/Landing";
