// The format editor's box as DOM: text runs and pills as its direct children, read back
// into a template, and the positions the caret and a dragged pill can take in it.
import type { CaretPoint } from './caretFromPoint';
import { joinTemplate, pastedLine, splitTemplate, tokenLabel } from './templateTokens';

export interface PillClasses {
  pill: string;
  remove: string;
}

const SVG = 'http://www.w3.org/2000/svg';

export function isPill(node: Node | null | undefined): node is HTMLElement {
  return !!node && node.nodeType === Node.ELEMENT_NODE && (node as Element).hasAttribute('data-token');
}

export function createTokenPill(token: string, classes: PillClasses): HTMLElement {
  const pill = document.createElement('span');
  pill.contentEditable = 'false';
  pill.dataset.token = token;
  pill.className = classes.pill;
  pill.append(tokenLabel(token));
  const remove = document.createElement('span');
  remove.dataset.remove = '';
  remove.setAttribute('role', 'button');
  remove.setAttribute('aria-label', 'Remove');
  remove.className = classes.remove;
  const cross = document.createElementNS(SVG, 'svg');
  cross.setAttribute('width', '8');
  cross.setAttribute('height', '8');
  cross.setAttribute('viewBox', '0 0 8 8');
  cross.setAttribute('aria-hidden', 'true');
  const strokes = document.createElementNS(SVG, 'path');
  strokes.setAttribute('d', 'M1 1L7 7M7 1L1 7');
  strokes.setAttribute('stroke', 'currentColor');
  strokes.setAttribute('stroke-width', '1.5');
  strokes.setAttribute('stroke-linecap', 'round');
  cross.append(strokes);
  remove.append(cross);
  pill.append(remove);
  return pill;
}

export function renderEditorValue(box: HTMLElement, value: string, classes: PillClasses): void {
  box.replaceChildren(
    ...splitTemplate(value).map((piece) =>
      piece.kind === 'token' ? createTokenPill(piece.token, classes) : document.createTextNode(piece.text),
    ),
  );
}

/** Text runs give their text, pills their token; anything else (a stray line break) nothing. */
export function readEditorValue(box: HTMLElement): string {
  const pieces: string[] = [];
  for (const child of box.childNodes) {
    if (child.nodeType === Node.TEXT_NODE) pieces.push(child.textContent ?? '');
    else if (isPill(child)) pieces.push(child.dataset.token ?? '');
  }
  return joinTemplate(pieces);
}

// Edits the one-line plain box refuses: formatting (Ctrl+B, Ctrl+I, Ctrl+U wrap text in
// elements the value does not read), and new lines, lists, rules and links.
const REFUSED_INPUT =
  /^(?:format|insert(?:Paragraph|LineBreak|OrderedList|UnorderedList|HorizontalRule|Link|FromPasteAsQuotation|FromDrop)$)/;

export function isRefusedInput(inputType: string): boolean {
  return REFUSED_INPUT.test(inputType);
}

export function hasLineBreak(text: string): boolean {
  return /[\r\n]/.test(text);
}

/**
 * Puts text at the caret (the end of the box when the caret is elsewhere) through the
 * engine's own typing command, so that undo takes it back like typing. Answers false when
 * the engine has no such command and the text went in by hand: no input event follows then.
 */
export function insertPlainText(box: HTMLElement, text: string): boolean {
  if (document.activeElement !== box) box.focus();
  // Setting the selection anew ends the typing before, so undo takes the insert back as a
  // step of its own instead of with the keys typed just before it.
  const caret = rangeInside(box);
  if (caret) selectRange(caret.cloneRange());
  else placeCaret(box, box.childNodes.length);
  if (typeof document.execCommand === 'function' && document.execCommand('insertText', false, text)) return true;
  const range = rangeInside(box)!;
  const run = document.createTextNode(text);
  range.deleteContents();
  range.insertNode(run);
  placeCaret(run, text.length);
  return false;
}

/**
 * Unwraps whatever an edit the box could not refuse left in it (a committed composition
 * with a line break, an engine's own markup) into text runs and pills, so the box shows
 * what the value holds. Answers whether anything changed.
 */
export function flattenStrayNodes(box: HTMLElement): boolean {
  let changed = false;
  const flatten = (node: Node): Node[] => {
    if (node.nodeType === Node.TEXT_NODE) {
      const text = node.textContent ?? '';
      if (!hasLineBreak(text)) return [node];
      changed = true;
      node.textContent = pastedLine(text);
      return [node];
    }
    if (isPill(node) || (node as Element).hasAttribute?.('data-drop-indicator')) return [node];
    changed = true;
    return [...node.childNodes].flatMap(flatten);
  };
  const children = [...box.childNodes].flatMap(flatten);
  if (changed) box.replaceChildren(...children);
  return changed;
}

/**
 * The pill that Backspace or Delete at a collapsed caret would take whole, or null when
 * the key should edit text as usual.
 */
export function pillBesideCaret(box: HTMLElement, caret: CaretPoint, key: 'Backspace' | 'Delete'): HTMLElement | null {
  const { node, offset } = caret;
  let neighbour: Node | null = null;
  if (node === box) {
    neighbour = key === 'Backspace' ? (box.childNodes[offset - 1] ?? null) : (box.childNodes[offset] ?? null);
  } else if (node.nodeType === Node.TEXT_NODE && node.parentNode === box) {
    if (key === 'Backspace' && offset === 0) neighbour = node.previousSibling;
    if (key === 'Delete' && offset === (node.textContent ?? '').length) neighbour = node.nextSibling;
  }
  return isPill(neighbour) ? neighbour : null;
}

export function placeCaret(node: Node, offset: number): void {
  const selection = window.getSelection();
  if (!selection) return;
  const range = document.createRange();
  range.setStart(node, offset);
  range.collapse(true);
  selection.removeAllRanges();
  selection.addRange(range);
}

/** Selects what a range (an edit's target) covers. */
export function selectRange(target: AbstractRange): void {
  const selection = window.getSelection();
  if (!selection) return;
  const range = document.createRange();
  range.setStart(target.startContainer, target.startOffset);
  range.setEnd(target.endContainer, target.endOffset);
  selection.removeAllRanges();
  selection.addRange(range);
}

export function placeCaretAfter(node: Node): void {
  const parent = node.parentNode;
  if (parent) placeCaret(parent, Array.prototype.indexOf.call(parent.childNodes, node) + 1);
}

/** The selection's range when it lies inside the box. */
export function rangeInside(box: HTMLElement): Range | null {
  const selection = window.getSelection();
  if (!selection || selection.rangeCount === 0) return null;
  const range = selection.getRangeAt(0);
  return box.contains(range.startContainer) && box.contains(range.endContainer) ? range : null;
}

const endOfBox = (box: HTMLElement): CaretPoint => ({ node: box, offset: box.childNodes.length });

/**
 * Where a pill dropped at a point lands: the caret position there, but never inside a pill
 * (before or after it by the pill's centre) nor inside the drop indicator (the end).
 */
export function dropPositionAt(box: HTMLElement, caret: CaretPoint | null, x: number, indicator: Element | null): CaretPoint {
  if (!caret || !box.contains(caret.node)) return endOfBox(box);
  const besidePill = (pill: HTMLElement): CaretPoint => {
    const rect = pill.getBoundingClientRect();
    const at = Array.prototype.indexOf.call(box.childNodes, pill) as number;
    return { node: box, offset: x < rect.left + rect.width / 2 ? at : at + 1 };
  };
  for (let node: Node | null = caret.node; node && node !== box; node = node.parentNode) {
    if (node === indicator) return endOfBox(box);
    if (isPill(node)) return besidePill(node);
  }
  // WebKit answers a point past a pill that ends the line with the last place before that
  // pill (the end of the text run before it); the pill's centre decides there too.
  const { node, offset } = caret;
  let gap = -1;
  if (node === box) gap = offset;
  else if (node.nodeType === Node.TEXT_NODE && node.parentNode === box) {
    const at = Array.prototype.indexOf.call(box.childNodes, node) as number;
    if (offset === 0) gap = at;
    else if (offset === (node.textContent ?? '').length) gap = at + 1;
  }
  if (gap >= 0) {
    const after = box.childNodes[gap];
    if (isPill(after) && besidePill(after).offset > gap) return besidePill(after);
    const before = box.childNodes[gap - 1];
    if (isPill(before) && besidePill(before).offset < gap) return besidePill(before);
  }
  return caret;
}

function textEdge(text: Node, side: 'left' | 'right'): number | null {
  const range = document.createRange();
  range.selectNodeContents(text);
  const lines = range.getClientRects();
  if (lines.length === 0) return null;
  return side === 'left' ? lines[0].left : lines[lines.length - 1].right;
}

function childEdge(child: Node, side: 'left' | 'right'): number | null {
  if (child.nodeType === Node.TEXT_NODE) return textEdge(child, side);
  if (child.nodeType !== Node.ELEMENT_NODE) return null;
  const rect = (child as Element).getBoundingClientRect();
  return side === 'left' ? rect.left : rect.right;
}

/** The horizontal screen position of a caret position, for the drop indicator. */
export function positionX(box: HTMLElement, position: CaretPoint): number {
  const range = document.createRange();
  range.setStart(position.node, position.offset);
  range.collapse(true);
  const rects = range.getClientRects();
  if (rects.length > 0) return rects[0].left;
  if (position.node === box) {
    const after = box.childNodes[position.offset];
    const before = box.childNodes[position.offset - 1];
    const x = after ? childEdge(after, 'left') : before ? childEdge(before, 'right') : null;
    if (x !== null) return x;
  }
  const bounds = range.getBoundingClientRect();
  if (bounds.left !== 0 || bounds.top !== 0) return bounds.left;
  return box.getBoundingClientRect().left + 10;
}

/**
 * The child a node inserted at the position goes before (null: the end), splitting a text
 * run when the position lies inside it. `skip` nodes (the moved pill itself, the drop
 * indicator) are never used as the reference.
 */
export function insertionReference(box: HTMLElement, position: CaretPoint, skip: readonly Node[]): Node | null {
  let reference: Node | null;
  if (position.node === box) {
    reference = box.childNodes[position.offset] ?? null;
  } else if (position.node.nodeType === Node.TEXT_NODE && position.node.parentNode === box) {
    const text = position.node as Text;
    if (position.offset <= 0) reference = text;
    else if (position.offset >= text.length) reference = text.nextSibling;
    else reference = text.splitText(position.offset);
  } else {
    reference = null;
  }
  while (reference && skip.includes(reference)) reference = reference.nextSibling;
  return reference;
}
