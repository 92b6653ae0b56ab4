export { default } from "../../identity/pages/MyAccessRequests";
