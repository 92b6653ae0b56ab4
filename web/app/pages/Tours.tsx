export { default } from "../../tours/pages/ToursEntry";
