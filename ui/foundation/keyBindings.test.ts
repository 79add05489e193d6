import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  describeBinding,
  formatShortcut,
  isEditableTarget,
  isOverlayOpen,
  isWidgetNavigation,
  matchesBinding,
  type KeyBinding,
} from './keyBindings';

const MAC_UA = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15';
const LINUX_UA = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/60.5 Safari/605.1.15';

afterEach(() => {
  vi.restoreAllMocks();
  document.body.innerHTML = '';
});

const run = () => undefined;

interface Keys {
  key: string;
  ctrl?: boolean;
  meta?: boolean;
  shift?: boolean;
  alt?: boolean;
}

function press({ key, ctrl = false, meta = false, shift = false, alt = false }: Keys) {
  return { key, ctrlKey: ctrl, metaKey: meta, shiftKey: shift, altKey: alt };
}

describe('matchesBinding', () => {
  const modS: KeyBinding = { key: 's', mod: true, run };
  const modShiftS: KeyBinding = { key: 's', mod: true, shift: true, run };
  const question: KeyBinding = { key: '?', run };
  const altR: KeyBinding = { key: 'r', alt: true, run };

  it.each<[string, Keys, KeyBinding, boolean, boolean]>([
    // name, keys pressed, binding, on a Mac, matches
    ['Command+S on a Mac', { key: 's', meta: true }, modS, true, true],
    ['Ctrl+S elsewhere', { key: 's', ctrl: true }, modS, false, true],
    ['Ctrl+S on a Mac is not the command modifier', { key: 's', ctrl: true }, modS, true, false],
    ['Command+Ctrl+S on a Mac matches nothing', { key: 's', meta: true, ctrl: true }, modS, true, false],
    ['Meta blocks every binding elsewhere', { key: 's', meta: true, ctrl: true }, modS, false, false],
    ['Meta blocks plain keys elsewhere', { key: '?', meta: true }, question, false, false],
    ['Ctrl blocks plain keys on a Mac', { key: '?', ctrl: true }, question, true, false],
    ['S with Shift held matches Mod+Shift+S', { key: 'S', ctrl: true, shift: true }, modShiftS, false, true],
    ['Shift must not be held when not bound', { key: 'S', ctrl: true, shift: true }, modS, false, false],
    ['Shift must be held when bound', { key: 's', ctrl: true }, modShiftS, false, false],
    ['"?" without shift does not fire with Shift held', { key: '?', shift: true }, question, false, false],
    ['the plain "?"', { key: '?' }, question, false, true],
    ['Alt held as bound', { key: 'r', alt: true }, altR, false, true],
    ['Alt held but not bound', { key: 'r', alt: true }, { key: 'r', run }, false, false],
    ['a missing modifier', { key: 's' }, modS, false, false],
    ['another key', { key: 'd', ctrl: true }, modS, false, false],
    ['named keys ignore letter case', { key: 'Enter' }, { key: 'enter', run }, false, true],
  ])('%s', (_name, keys, binding, isMac, expected) => {
    expect(matchesBinding(press(keys), binding, isMac)).toBe(expected);
  });

  it('treats a key-down without a key as no match', () => {
    const event = { ctrlKey: false, metaKey: false, shiftKey: false, altKey: false } as KeyboardEvent;
    expect(matchesBinding(event, { key: 'a', run }, false)).toBe(false);
  });
});

describe('isEditableTarget and isOverlayOpen', () => {
  function fixture(html: string) {
    document.body.innerHTML = html;
    return (id: string) => document.getElementById(id);
  }

  it('counts every input type, text areas, lists and editable content as editable', () => {
    const byId = fixture(`
      <input id="text"><input id="check" type="checkbox"><textarea id="area"></textarea>
      <select id="list"></select>
      <div contenteditable="true"><span id="inside">x</span></div>
      <div contenteditable="false"><span id="off">x</span></div>
      <button id="button">b</button>`);
    const editable = ['text', 'check', 'area', 'list', 'inside'].map((id) => isEditableTarget(byId(id)));
    expect(editable).toEqual([true, true, true, true, true]);
    expect([isEditableTarget(byId('off')), isEditableTarget(byId('button'))]).toEqual([false, false]);
    expect([isEditableTarget(document), isEditableTarget(window), isEditableTarget(null)]).toEqual([false, false, false]);
  });

  it('sees a dialog anywhere on the page, and menus and lists around the target', () => {
    const byId = fixture(`
      <button id="outside">o</button>
      <div role="menu"><span id="inMenu">m</span></div>
      <div role="listbox"><span id="inList">l</span></div>`);
    expect(isOverlayOpen(byId('outside'))).toBe(false);
    expect(isOverlayOpen(byId('inMenu'))).toBe(true);
    expect(isOverlayOpen(byId('inList'))).toBe(true);

    document.body.insertAdjacentHTML('beforeend', '<div role="alertdialog"></div>');
    expect(isOverlayOpen(byId('outside'))).toBe(true);
    expect(isOverlayOpen(document)).toBe(true);
  });
});

describe('isWidgetNavigation', () => {
  const inside = (role: string) => {
    const widget = document.createElement('div');
    widget.setAttribute('role', role);
    const item = document.createElement('button');
    widget.append(item);
    return item;
  };
  it.each<[string, Element | null, Partial<KeyboardEvent>, boolean]>([
    ['Down in a drop-down', inside('combobox'), { key: 'ArrowDown' }, true],
    ['Escape in a drop-down', inside('combobox'), { key: 'Escape' }, true],
    ['Right in a tab list', inside('tablist'), { key: 'ArrowRight' }, true],
    ['PageUp in a slider', inside('slider'), { key: 'PageUp' }, true],
    ['Home in a radio group', inside('radiogroup'), { key: 'Home' }, true],
    ['Up in a spin button', inside('spinbutton'), { key: 'ArrowUp' }, true],
    ['Mod+Down in a drop-down', inside('combobox'), { key: 'ArrowDown', ctrlKey: true }, false],
    ['Alt+Right in a tab list', inside('tablist'), { key: 'ArrowRight', altKey: true }, false],
    ['a letter in a drop-down', inside('combobox'), { key: 'r' }, false],
    ['Down on a plain button', document.createElement('button'), { key: 'ArrowDown' }, false],
    ['Down on the document', null, { key: 'ArrowDown' }, false],
  ])('%s: %s', (_, target, keys, expected) => {
    const event = { key: '', ctrlKey: false, metaKey: false, altKey: false, ...keys, target: target ?? document } as KeyboardEvent;
    expect(isWidgetNavigation(event)).toBe(expected);
  });
});

describe('formatShortcut and describeBinding', () => {
  it.each<[KeyBinding | string, string, string]>([
    // binding or combination, on a Mac, elsewhere
    [{ key: 's', mod: true, shift: true, run }, '⌘⇧S', 'Ctrl+Shift+S'],
    [{ key: 'ArrowDown', mod: true, run }, '⌘↓', 'Ctrl+↓'],
    [{ key: 'Enter', mod: true, run }, '⌘↵', 'Ctrl+Enter'],
    [{ key: 'Escape', run }, 'Esc', 'Esc'],
    [{ key: 'z', alt: true, run }, '⌥Z', 'Alt+Z'],
    [{ key: ' ', run }, 'Space', 'Space'],
    [{ key: 'Delete', display: 'Backspace', run }, '⌫', 'Backspace'],
    ['Mod+-', '⌘-', 'Ctrl+-'],
    ['Mod+=', '⌘=', 'Ctrl+='],
    ['Mod+Delete', '⌘⌦', 'Ctrl+Delete'],
    ['PageUp', '⇞', 'PageUp'],
    ['PageDown', '⇟', 'PageDown'],
    ['Left', '←', '←'],
    ['Right', '→', '→'],
    ['Up', '↑', '↑'],
    ['F1', 'F1', 'F1'],
    ['R', 'R', 'R'],
  ])('%j', (subject, mac, other) => {
    const combination = typeof subject === 'string' ? subject : describeBinding(subject);
    const ua = vi.spyOn(navigator, 'userAgent', 'get');
    ua.mockReturnValue(MAC_UA);
    expect(formatShortcut(combination)).toBe(mac);
    ua.mockReturnValue(LINUX_UA);
    expect(formatShortcut(combination)).toBe(other);
  });

  it('describes bindings in Mod, Shift, Alt, key order', () => {
    expect(describeBinding({ key: 'x', alt: true, shift: true, mod: true, run })).toBe('Mod+Shift+Alt+X');
    expect(describeBinding({ key: 'PageDown', run })).toBe('PageDown');
    expect(describeBinding({ key: 'ArrowLeft', display: '', run })).toBe('Left');
  });

  it('leaves names that are object members alone', () => {
    expect(describeBinding({ key: 'constructor', run })).toBe('constructor');
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(MAC_UA);
    expect(formatShortcut('toString')).toBe('toString');
  });
});
