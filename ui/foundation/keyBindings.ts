// Keyboard shortcuts: the binding record, the match and guard tests the dispatcher uses, and
// the two functions that write a combination for people.
import { isMacPlatform } from './environment';

export interface KeyBinding {
  /** The key as a key-down event names it ("s", "Enter", "ArrowUp", "?"); letter case is ignored. */
  key: string;
  /** The platform's command modifier: Command on a Mac, Ctrl elsewhere. */
  mod?: boolean;
  shift?: boolean;
  alt?: boolean;
  /** Also fires while the focus is in a text field, check box or editable content. */
  allowInEditable?: boolean;
  when?: () => boolean;
  /** Answering false declines the key, so the next binding gets it. */
  run: (event: KeyboardEvent) => unknown;
  group?: string;
  description?: string;
  /** The combination to show instead of the derived one ("Mod+Shift+S"). */
  display?: string;
}

type ModifierState = Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'shiftKey' | 'altKey'>;

export function matchesBinding(event: ModifierState, binding: KeyBinding, isMac: boolean): boolean {
  // Some synthetic key-downs (form autofill) carry no key at all.
  if (typeof event.key !== 'string' || event.key.toLowerCase() !== binding.key.toLowerCase()) return false;
  const command = isMac ? event.metaKey : event.ctrlKey;
  const other = isMac ? event.ctrlKey : event.metaKey;
  if (other) return false;
  return command === !!binding.mod && event.shiftKey === !!binding.shift && event.altKey === !!binding.alt;
}

function asElement(target: EventTarget | null | undefined): Element | null {
  const node = target as Node | null | undefined;
  return node && node.nodeType === 1 ? (node as Element) : null;
}

export function isEditableTarget(target: EventTarget | null | undefined): boolean {
  const el = asElement(target);
  if (!el) return false;
  const tag = el.tagName.toUpperCase();
  if (tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT') return true;
  if ((el as HTMLElement).isContentEditable === true) return true;
  return el.closest('[contenteditable="true"]') !== null;
}

const COMPOSITE_WIDGETS = '[role="combobox"], [role="radiogroup"], [role="radio"], [role="slider"], [role="tablist"], [role="tab"], [role="spinbutton"]';
const NAVIGATION_KEYS = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'PageUp', 'PageDown', 'Home', 'End', 'Escape']);

/**
 * A plain navigation key pressed in a drop-down, radio group, slider, tab list or spin button
 * is that widget's, as typing is a text field's: an arrow there picks the next option, it
 * does not move to another file, and Escape closes the drop-down, not the viewed file.
 */
export function isWidgetNavigation(event: Pick<KeyboardEvent, 'key' | 'target' | 'ctrlKey' | 'metaKey' | 'altKey'>): boolean {
  if (event.ctrlKey || event.metaKey || event.altKey || !NAVIGATION_KEYS.has(event.key)) return false;
  return asElement(event.target)?.closest(COMPOSITE_WIDGETS) != null;
}

export function isOverlayOpen(target: EventTarget | null | undefined): boolean {
  const doc = asElement(target)?.ownerDocument ?? (typeof document === 'undefined' ? null : document);
  if (doc?.querySelector('[role="dialog"], [role="alertdialog"]')) return true;
  const el = asElement(target);
  return el?.closest('[role="menu"], [role="listbox"], [role="dialog"], [role="alertdialog"]') != null;
}

const MAC_NAMES: Record<string, string> = {
  Mod: '\u2318',
  Shift: '\u21E7',
  Alt: '\u2325',
  Enter: '\u21B5',
  Backspace: '\u232B',
  Delete: '\u2326',
  Up: '\u2191',
  Down: '\u2193',
  Left: '\u2190',
  Right: '\u2192',
  PageUp: '\u21DE',
  PageDown: '\u21DF',
  Escape: 'Esc',
};

const OTHER_NAMES: Record<string, string> = {
  Mod: 'Ctrl',
  Up: '\u2191',
  Down: '\u2193',
  Left: '\u2190',
  Right: '\u2192',
  Escape: 'Esc',
};

/** Writes a combination such as "Mod+Shift+S" in Mac symbols or in Ctrl notation. */
export function formatShortcut(combination: string): string {
  const mac = isMacPlatform();
  const names = mac ? MAC_NAMES : OTHER_NAMES;
  const pieces = combination.split('+').map((piece) => (Object.hasOwn(names, piece) ? names[piece] : piece));
  return pieces.join(mac ? '' : '+');
}

const KEY_NAMES: Record<string, string> = {
  ArrowUp: 'Up',
  ArrowDown: 'Down',
  ArrowLeft: 'Left',
  ArrowRight: 'Right',
  ' ': 'Space',
};

function keyName(key: string): string {
  if (Object.hasOwn(KEY_NAMES, key)) return KEY_NAMES[key];
  return key.length === 1 ? key.toUpperCase() : key;
}

/** The binding's combination in "Mod+Shift+Alt+Key" notation. */
export function describeBinding(binding: KeyBinding): string {
  if (binding.display) return binding.display;
  const pieces: string[] = [];
  if (binding.mod) pieces.push('Mod');
  if (binding.shift) pieces.push('Shift');
  if (binding.alt) pieces.push('Alt');
  pieces.push(keyName(binding.key));
  return pieces.join('+');
}
