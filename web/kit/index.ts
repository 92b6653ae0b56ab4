/**
 * The kit: UI components, confirm dialogs, save/export, PDF preview, rich text, dates,
 * settings, countries and navigation helpers. Features import it from here; it imports no
 * feature and nothing of the shell.
 */
export { cn } from "./ui/cn";
export { LAYER } from "./ui/layers";
export {
  BackButton,
  Button,
  buttonVariants,
  type ButtonProps,
} from "./ui/Button";
export { Badge, badgeVariants } from "./ui/Badge";
export {
  Card,
  CardHeader,
  CardTitle,
  CardDescription,
  CardContent,
  CardFooter,
} from "./ui/Card";
export { Input, Textarea, Label } from "./ui/Input";
export { Alert, AlertTitle, AlertDescription } from "./ui/Alert";
export * from "./ui/Dialog";
export * from "./ui/AlertDialog";
export * from "./ui/Sheet";
export * from "./ui/Tabs";
export * from "./ui/DropdownMenu";
export * from "./ui/Popover";
export * from "./ui/Select";
export { Checkbox, Switch } from "./ui/Checkbox";
export {
  Field,
  TextField,
  TextAreaField,
  SelectField,
  TickField,
  CancelSaveButtons,
  type Choice,
  type TextFieldProps,
  type SelectFieldProps,
} from "./forms/FormFields";
export { useStoredForm } from "./forms/useStoredForm";
export { useOnce, useOnceSubmit, useNewId, allOrNone } from "./forms/once";
export { ScrollArea, ScrollBar } from "./ui/ScrollArea";
export * from "./ui/Toast";
export { Toaster } from "./ui/Toaster";
export { useToast, toast } from "./ui/useToast";
export {
  ConfirmProvider,
  useConfirm,
  type ConfirmFn,
} from "./confirm/ConfirmProvider";
export type { ConfirmOptions, ConfirmRequest } from "./confirm/confirmRequest";
export {
  savePdf,
  saveExcel,
  saveCsv,
  showExportToast,
} from "./export/exportHelpers";
export {
  sheetText,
  sheetValue,
  csvField,
  csvLine,
} from "./export/spreadsheetCells";
export {
  saveBlobToFile,
  downloadFile,
  downloadFilesAsZip,
} from "./export/saveFile";
export { safeUrl, websiteUrl, openExternal, ExternalLink } from "./links";
export {
  openStoredFile,
  openableFileUrl,
  localFileName,
  RefusedToOpen,
  UnsafeAddress,
  showInFolder,
} from "./files/openStoredFile";
export { StoredFileLink } from "./files/StoredFileLink";
export {
  savedOrThrow,
  reportSave,
  SaveFailedError,
  type SaveOutcome,
} from "./export/saveOutcome";
export { PdfPreviewDialog } from "./pdf/PdfPreviewDialog";
export { PdfCanvasViewer } from "./pdf/PdfCanvasViewer";
export { embedUnicodeFont, needsUnicodeFont } from "./pdf/unicodeFont";
export { PdfPages, type FontStyle, type RGB } from "./pdf/pdfPages";
export { RichTextEditor } from "./richtext/RichTextEditor";
export { useLightMode } from "./theme";
export { RichTextDisplay } from "./richtext/RichTextDisplay";
export { parseLocalDate, formatDate, DAY_FORMAT } from "./dates";
export { formatAmount, formatMoney, type MoneyFormat } from "./money";
export { COUNTRIES, type Country } from "./countries";
export {
  SUPPORT_EMAIL,
  SUPPORT_URL,
  LEGAL_EMAIL,
  PRIVACY_EMAIL,
  WEBSITE_URL,
  NO_REPLY_EMAIL,
  buildSetting,
} from "./config";
export {
  createPageUrl,
  navigateToPage,
  getUrlParams,
  getTourIdFromUrl,
  normalizeTourIdParam,
  useUrlContext,
} from "./navigation";
export { PagePlaceholder } from "./PagePlaceholder";
export { PullToRefresh } from "./PullToRefresh";
export {
  SHARE_EXPIRY_OPTIONS,
  REVOKE_SHARE_CONFIRM,
  ShareError,
  CreatedShareLink,
  ListedShareRow,
  shareErrorText,
  SharePasswordForm,
  SharePasswordField,
  useShareLinks,
  usePublicShare,
  PublicShareStatus,
  DEAD_SHARE_LINK,
  type ListedShare,
  type PublicShareState,
} from "./share/ShareLinks";
