// The size limit of rider files, checked before anything is sent (the bucket enforces it too).
export const MAX_RIDER_FILE_BYTES = 50 * 1024 * 1024;

/** The refusal for a file over the limit, shown before anything is sent. */
export function tooLargeMessage(file: {
  name: string;
  size: number;
}): string | null {
  if (file.size <= MAX_RIDER_FILE_BYTES) return null;
  const mb = (file.size / 1024 / 1024).toFixed(1);
  return `${file.name} is ${mb} MB; rider files may be at most 50 MB.`;
}
