import { describe, expect, it } from 'vitest';
import { tableKeyAction, type TableKey, type TableKeyContext } from './fileTableKeys';

const press = (key: string, mods: Partial<TableKey> = {}): TableKey => ({
  key,
  shiftKey: false,
  altKey: false,
  ctrlKey: false,
  metaKey: false,
  defaultPrevented: false,
  onControl: false,
  ...mods,
});

// The third of five visible rows, at position 7 of a list of ten.
const ctx: TableKeyContext = { row: 2, visibleCount: 5, filterActive: false, position: 7, listLength: 10 };

describe('tableKeyAction', () => {
  it.each<[string, TableKey, Partial<TableKeyContext>, ReturnType<typeof tableKeyAction>]>([
    ['Down views the next visible row', press('ArrowDown'), {}, { kind: 'view', row: 3, focus: true }],
    ['Up views the previous one', press('ArrowUp'), {}, { kind: 'view', row: 1, focus: true }],
    ['Down on the last row stays there', press('ArrowDown'), { row: 4 }, { kind: 'view', row: 4, focus: true }],
    ['Shift+Down checks the row below', press('ArrowDown', { shiftKey: true }), {}, { kind: 'check-range', row: 3 }],
    ['Shift+Up on the first row does nothing', press('ArrowUp', { shiftKey: true }), { row: 0 }, { kind: 'consume' }],
    ['Ctrl+Shift+Down moves the file down', press('ArrowDown', { ctrlKey: true, shiftKey: true }), {}, { kind: 'move', from: 7, to: 8 }],
    ['Meta+Shift+Up moves it up', press('ArrowUp', { metaKey: true, shiftKey: true }), {}, { kind: 'move', from: 7, to: 6 }],
    ['the last file cannot move down', press('ArrowDown', { ctrlKey: true, shiftKey: true }), { position: 9 }, { kind: 'consume' }],
    ['the first cannot move up', press('ArrowUp', { ctrlKey: true, shiftKey: true }), { position: 0 }, { kind: 'consume' }],
    ['no moving while filtered', press('ArrowDown', { ctrlKey: true, shiftKey: true }), { filterActive: true }, { kind: 'consume' }],
    ['Ctrl+Down is the review loop', press('ArrowDown', { ctrlKey: true }), {}, null],
    ['Alt+Down is left alone', press('ArrowDown', { altKey: true }), {}, null],
    ['Space toggles the check', press(' '), {}, { kind: 'toggle', row: 2 }],
    ['Enter views the row', press('Enter'), {}, { kind: 'view', row: 2, focus: false }],
    ['Ctrl+Enter is the review loop', press('Enter', { ctrlKey: true }), {}, null],
    ['Home views the first row', press('Home'), {}, { kind: 'view', row: 0, focus: true }],
    ['End views the last row', press('End'), {}, { kind: 'view', row: 4, focus: true }],
    ['a handled key is ignored', press('ArrowDown', { defaultPrevented: true }), {}, null],
    ['a key outside the visible rows is ignored', press('ArrowDown'), { row: -1 }, null],
    ['Space on a control in the row is the control’s', press(' ', { onControl: true }), {}, null],
    ['Enter on a control in the row is the control’s', press('Enter', { onControl: true }), {}, null],
    ['arrows on a control still move', press('ArrowDown', { onControl: true }), {}, { kind: 'view', row: 3, focus: true }],
    ['other keys are left alone', press('a'), {}, null],
  ])('%s', (_, key, context, expected) => {
    expect(tableKeyAction(key, { ...ctx, ...context })).toEqual(expected);
  });
});
