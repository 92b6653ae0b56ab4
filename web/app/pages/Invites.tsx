export { default } from "../../identity/pages/Invites";
