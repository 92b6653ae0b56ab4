export { default } from "../../tours/pages/ArtistToursEntry";
