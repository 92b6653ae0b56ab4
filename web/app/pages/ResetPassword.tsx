export { default } from "../../identity/pages/ResetPassword";
