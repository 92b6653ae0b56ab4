export { default } from "../../identity/pages/JoinTeam";
