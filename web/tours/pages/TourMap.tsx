export { default } from "../../maps/TourMapPage";
