export { default } from "../../identity/pages/Profile";
