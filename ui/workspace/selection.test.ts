import { describe, expect, it } from 'vitest';
import * as sel from './selection';

const ids = ['a', 'b', 'c', 'd', 'e', 'f', 'g'];
const checks = (s: sel.Selection) => [...s.checkedIds].sort();

function checked(list: string[], extra: Partial<sel.Selection> = {}): sel.Selection {
  return { selectedFileId: null, checkedIds: new Set(list), anchor: null, ...extra };
}

describe('selection', () => {
  it('keeps a viewed file and checks apart', () => {
    const viewing = sel.viewFile(checked(['a', 'b', 'c']), 'e');
    expect(viewing).toMatchObject({ selectedFileId: 'e', anchor: null });
    expect(checks(viewing)).toEqual([]);

    const checking = sel.toggleChecked(viewing, ids, 'b', 1, false);
    expect(checking.selectedFileId).toBeNull();
    expect(checks(checking)).toEqual(['b']);

    const all = sel.toggleAllChecked(sel.viewFile(sel.EMPTY_SELECTION, 'a'), ['a', 'b']);
    expect(all.selectedFileId).toBeNull();
  });

  it('takes Shift ranges over list positions from the anchor, adding only', () => {
    let s = sel.toggleChecked(sel.EMPTY_SELECTION, ids, 'c', 2, false);
    s = sel.toggleChecked(s, ids, 'f', 5, true);
    expect(checks(s)).toEqual(['c', 'd', 'e', 'f']);
    expect(s.anchor).toBe(5);
    s = sel.toggleChecked(s, ids, 'a', 0, true);
    expect(checks(s)).toEqual(['a', 'b', 'c', 'd', 'e', 'f']);
    // Without an anchor, Shift flips one check.
    expect(checks(sel.toggleChecked(sel.EMPTY_SELECTION, ids, 'g', 6, true))).toEqual(['g']);
  });

  it.each([
    ['all visible checked: unchecks them, keeps hidden checks', ['a', 'b', 'x'], ['a', 'b'], ['x']],
    ['some visible checked: checks all visible', ['a', 'x'], ['a', 'b'], ['a', 'b', 'x']],
    ['none checked', [], ['c'], ['c']],
  ])('toggleAllChecked, %s', (_, before, visible, after) => {
    const s = sel.toggleAllChecked(checked(before, { anchor: 3 }), visible);
    expect(checks(s)).toEqual(after);
    expect(s.anchor).toBe(3);
  });

  it('toggleAllChecked with nothing visible changes nothing', () => {
    const viewing = sel.viewFile(sel.EMPTY_SELECTION, 'a');
    expect(sel.toggleAllChecked(viewing, [])).toBe(viewing);
  });

  it.each([
    ['checked files in list order', checked(['c', 'a']), ['a', 'c']],
    ['the viewed file', sel.viewFile(sel.EMPTY_SELECTION, 'b'), ['b']],
    ['a viewed file no longer listed', sel.viewFile(sel.EMPTY_SELECTION, 'z'), []],
    ['nothing', sel.EMPTY_SELECTION, []],
  ])('targets: %s', (_, s, expected) => {
    expect(sel.targetIds(s, ids)).toEqual(expected);
  });

  it.each([
    ['a checked row', checked(['b', 'd']), 'd', ['b', 'd']],
    ['an unchecked row', checked(['b', 'd']), 'a', ['a']],
    ['with nothing checked', sel.EMPTY_SELECTION, 'c', ['c']],
  ])('row menu targets over %s', (_, s, file, expected) => {
    expect(sel.rowMenuTargetIds(s, ids, file)).toEqual(expected);
  });

  it('removing files drops their checks and closes the viewed one among them', () => {
    expect(checks(sel.withoutFiles(checked(['a', 'b', 'c']), ['b']))).toEqual(['a', 'c']);
    expect(sel.withoutFiles(sel.viewFile(sel.EMPTY_SELECTION, 'b'), ['b']).selectedFileId).toBeNull();
    expect(sel.withoutFiles(sel.viewFile(sel.EMPTY_SELECTION, 'b'), ['c']).selectedFileId).toBe('b');
  });

  it.each([
    ['a status update (same ids, same order)', ['a', 'b', 'c'], ['a', 'b', 'c'], ['a', 'c'], 2],
    ['a file added', ['a', 'b', 'c'], ['a', 'b', 'c', 'n'], ['a', 'c'], null],
    ['a checked file removed', ['a', 'b', 'c'], ['b', 'c'], ['c'], null],
    ['the list reordered', ['a', 'b', 'c'], ['c', 'b', 'a'], ['a', 'c'], null],
  ])('following the list after %s', (_, previous, next, after, anchor) => {
    const before = checked(['a', 'c'], { anchor: 2 });
    const s = sel.followList(before, previous, next);
    expect(checks(s)).toEqual(after);
    expect(s.anchor).toBe(anchor);
    if (anchor !== null) expect(s).toBe(before);
  });
});
