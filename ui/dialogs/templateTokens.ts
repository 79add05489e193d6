// The format editor's view of a template: literal text runs and token pills.
import { FILENAME_TOKENS } from '../naming';

const escapePattern = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/** The four tokens matched literally; the capturing group keeps them when splitting. */
export const TOKEN_PATTERN = new RegExp(`(${FILENAME_TOKENS.map((t) => escapePattern(t.token)).join('|')})`);

export type TemplatePiece = { kind: 'text'; text: string } | { kind: 'token'; token: string };

export function isTemplateToken(text: string): boolean {
  return FILENAME_TOKENS.some((t) => t.token === text);
}

/** The template's non-empty pieces in order. */
export function splitTemplate(value: string): TemplatePiece[] {
  return value
    .split(TOKEN_PATTERN)
    .filter((piece) => piece !== '')
    .map((piece) => (isTemplateToken(piece) ? { kind: 'token', token: piece } : { kind: 'text', text: piece }));
}

/** A pill's caption: the token's label, or the token's own text when it has none. */
export function tokenLabel(token: string): string {
  return FILENAME_TOKENS.find((t) => t.token === token)?.label ?? token;
}

/** The value read back from the box's pieces: doubled spaces count once. */
export function joinTemplate(pieces: readonly string[]): string {
  return pieces.join('').replace(/ {2,}/g, ' ');
}

/** Pasted text as one line: each run of line breaks becomes one space. */
export function pastedLine(text: string): string {
  return text.replace(/[\r\n]+/g, ' ');
}

/** Straight-line distance at which a press on a pill turns into a drag. */
export const DRAG_THRESHOLD_PX = 5;

export function dragHasBegun(dx: number, dy: number): boolean {
  return Math.hypot(dx, dy) >= DRAG_THRESHOLD_PX;
}
