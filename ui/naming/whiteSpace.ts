// The ECMAScript \s class is exactly the white-space set names are cleaned with:
// the line terminators, no-break space, byte-order mark and every Unicode space separator.
const WHITE_SPACE_RUN = /\s+/g;

export function collapseWhiteSpace(text: string): string {
  return text.replace(WHITE_SPACE_RUN, ' ');
}

/** Trims both ends, then collapses every inner run of white space to one space. */
export function tidyWhiteSpace(text: string): string {
  return collapseWhiteSpace(text.trim());
}
