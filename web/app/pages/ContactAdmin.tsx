export { default } from "../../identity/pages/ContactAdmin";
