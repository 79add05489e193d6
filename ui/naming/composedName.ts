// Names are compared and written in composed form (NFC): an accent spelt as its own mark after
// the letter looks the same as the accented letter, but is another name to the disk.

const BEYOND_ASCII = /[^\u0000-\u007f]/;

/** True when the text holds anything beyond ASCII, the only texts that can differ from their composed form. */
export function isBeyondAscii(text: string): boolean {
  return BEYOND_ASCII.test(text);
}

/** The text in composed form. */
export function composed(text: string): string {
  return BEYOND_ASCII.test(text) ? text.normalize('NFC') : text;
}
