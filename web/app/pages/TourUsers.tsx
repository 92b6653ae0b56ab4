export { default } from "../../identity/pages/TourUsers";
