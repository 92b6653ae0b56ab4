export { default } from "../../identity/pages/OAuthCallback";
