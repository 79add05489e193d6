// The host reports a failed file operation with the system's own text, "{text} (os error {n})".
// The user reads a sentence about their file instead; the system's text goes to the log.

const SOURCE_SENTENCES: Record<number, string> = {
  1: 'This program is not allowed to change the file or its folder',
  2: 'The file is no longer there',
  5: 'The disk could not be read or written',
  13: 'This program is not allowed to change the file or its folder',
  16: 'The file is in use',
  17: 'Another file already has this name',
  18: 'The file cannot be moved to another disk',
  20: 'A part of the folder’s path is not a folder',
  21: 'A folder stands where the file should be',
  26: 'The file is in use',
  28: 'The disk is full',
  30: 'The folder is read-only',
  36: 'The name is too long for the disk',
  122: 'The disk quota is used up',
};

/** Where the copy is written, a missing path is the output folder gone, not the drawing. */
const COPY_SENTENCES: Record<number, string> = {
  ...SOURCE_SENTENCES,
  2: 'The output folder is no longer there',
};

const OS_ERROR = /\(os error (\d+)\)\s*$/;

/**
 * The sentence the user reads for a failure of an operation on their drawing ("source") or
 * on its copy in the output folder ("copy"). A text that is no system error is kept, and so
 * is one whose error number has no sentence here.
 */
export function systemErrorSentence(text: string, about: 'source' | 'copy'): string {
  const match = OS_ERROR.exec(text);
  if (!match) return text;
  return (about === 'copy' ? COPY_SENTENCES : SOURCE_SENTENCES)[Number(match[1])] ?? text;
}
