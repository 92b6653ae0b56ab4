export { default } from "../../tours/pages/Index";
