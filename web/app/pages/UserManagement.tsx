export { default } from "../../identity/pages/UserManagement";
