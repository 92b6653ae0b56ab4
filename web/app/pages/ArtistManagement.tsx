export { default } from "../../tours/pages/ArtistManagement";
