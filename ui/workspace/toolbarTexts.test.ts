import { describe, expect, it } from 'vitest';
import * as t from './toolbarTexts';

describe('toolbar texts', () => {
  it.each([
    [0, 5, 'Export File', 'Rename File', 'Remove'],
    [1, 5, 'Export 1 File', 'Rename 1 File', 'Remove (1)'],
    [2, 5, 'Export 2 Files', 'Rename 2 Files', 'Remove (2)'],
    [5, 5, 'Export All', 'Rename All', 'Remove (5)'],
  ])('%i of %i checked', (checked, total, exp, ren, rem) => {
    expect([t.exportLabel(checked, total), t.renameLabel(checked, total), t.removeLabel(checked)]).toEqual([exp, ren, rem]);
  });

  it.each([
    [true, '/out', 'Export to /out'],
    [true, null, 'Export to a folder you choose'],
    [true, '', 'Export to a folder you choose'],
    [false, '/out', ''],
  ])('export tooltip while changing %s to %j', (change, folder, text) => {
    expect(t.exportTooltip(change, folder)).toBe(text);
  });

  it.each([
    // isRenaming, checked, viewing, viewedMissing
    [false, 0, false, false, true],
    [false, 0, true, false, false],
    [false, 0, true, true, true],
    [false, 2, false, false, false],
    [true, 2, false, false, true],
  ])('rename disabled: renaming %s, %i checked, viewing %s, missing %s', (renaming, checked, viewing, missing, disabled) => {
    expect(t.renameDisabled(renaming, checked, viewing, missing)).toBe(disabled);
  });

  it('names the missing original only for a viewed file', () => {
    expect(t.renameTooltip(0, true)).toBe('Original file no longer found — it was moved, renamed, or deleted');
    expect(t.renameTooltip(1, true)).toBe('');
    expect(t.renameTooltip(0, false)).toBe('');
  });

  it.each([
    [true, true, 'Auto: Rename · Export'],
    [true, false, 'Auto: Rename'],
    [false, true, 'Auto: Export'],
    [false, false, null],
  ])('automation rename %s export %s', (r, e, label) => {
    expect(t.automationLabel(r, e)).toBe(label);
  });

  it.each([
    [1, 1, '1 file'],
    [5, 5, '5 files'],
    [3, 5, '3 of 5 files'],
    [0, 0, '0 files'],
  ])('file count %i of %i', (visible, total, text) => {
    expect(t.fileCount(visible, total)).toBe(text);
  });

  it.each([
    [0, 'Out of credits', true],
    [-3, 'Out of credits', true],
    [1, '1 credit left', false],
    [12, '12 credits left', false],
  ])('a balance of %i reads %j', (balance, text, out) => {
    expect(t.creditsCaption(balance)).toEqual({ text, out });
  });

  it('reads the snapshot folder, a cleared one as not set', () => {
    expect(t.outputFolderRow('/out')).toEqual({ value: '/out', link: 'Edit' });
    expect(t.outputFolderRow(null)).toEqual({ value: 'Not set', link: 'Set' });
    expect(t.outputFolderRow('')).toEqual({ value: 'Not set', link: 'Set' });
  });

  it('counts reviews and names the menu', () => {
    expect(t.reviewCountsText({ done: 2, toReview: 1 })).toBe('2 done · 1 to review');
    expect(t.menuButtonName(true)).toBe('Menu — new release notes');
    expect(t.menuButtonName(false)).toBe('Menu');
  });
});
