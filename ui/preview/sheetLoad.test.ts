import { describe, expect, test } from 'vitest';
import { IDLE, sheetLoad, sheetMessage, type SheetLoad, type SheetLoadEvent } from './sheetLoad';

const run = (events: SheetLoadEvent[], from: SheetLoad = IDLE) => events.reduce(sheetLoad, from);

describe('the load of a sheet, moment by moment', () => {
  test.each<[string, SheetLoadEvent[], SheetLoad]>([
    ['a load starts', [{ type: 'start', key: 'A' }], { kind: 'loading', key: 'A' }],
    ['drawn and placed', [{ type: 'start', key: 'A' }, { type: 'placed', key: 'A' }], { kind: 'shown', key: 'A' }],
    [
      'local file missing, the service copy fetched and drawn',
      [{ type: 'start', key: 'A' }, { type: 'fetchService', key: 'A' }, { type: 'fetchedService', key: 'A' }, { type: 'placed', key: 'A' }],
      { kind: 'shown', key: 'A' },
    ],
    [
      'the service copy in hand: loading on, no longer from the cloud',
      [{ type: 'start', key: 'A' }, { type: 'fetchService', key: 'A' }, { type: 'fetchedService', key: 'A' }],
      { kind: 'loading', key: 'A' },
    ],
    [
      'no bytes from the service either',
      [{ type: 'start', key: 'A' }, { type: 'fetchService', key: 'A' }, { type: 'noBytes', key: 'A' }],
      { kind: 'missing', key: 'A' },
    ],
    [
      'the PDF does not open',
      [{ type: 'start', key: 'A' }, { type: 'openFailed', key: 'A', message: 'Invalid PDF structure.' }],
      { kind: 'openError', key: 'A', message: 'Invalid PDF structure.' },
    ],
    ['an oversized scan', [{ type: 'start', key: 'A' }, { type: 'cannotPreview', key: 'A' }], { kind: 'cannotPreview', key: 'A' }],
    [
      'a render failing at a new zoom after the sheet showed',
      [{ type: 'start', key: 'A' }, { type: 'placed', key: 'A' }, { type: 'cannotPreview', key: 'A' }],
      { kind: 'cannotPreview', key: 'A' },
    ],
    [
      'cannot-preview stays, even when a later render succeeds',
      [{ type: 'start', key: 'A' }, { type: 'cannotPreview', key: 'A' }, { type: 'placed', key: 'A' }],
      { kind: 'cannotPreview', key: 'A' },
    ],
    [
      'an answer of the previous sheet arriving after the next one started',
      [{ type: 'start', key: 'A' }, { type: 'start', key: 'B' }, { type: 'placed', key: 'A' }, { type: 'noBytes', key: 'A' }],
      { kind: 'loading', key: 'B' },
    ],
    [
      'a sheet shown takes no late failure of its own load',
      [{ type: 'start', key: 'A' }, { type: 'placed', key: 'A' }, { type: 'openFailed', key: 'A', message: 'late' }],
      { kind: 'shown', key: 'A' },
    ],
    ['the file goes', [{ type: 'start', key: 'A' }, { type: 'placed', key: 'A' }, { type: 'clear' }], IDLE],
    ['opening the same sheet again starts over', [{ type: 'start', key: 'A' }, { type: 'cannotPreview', key: 'A' }, { type: 'start', key: 'A' }], { kind: 'loading', key: 'A' }],
  ])('%s', (_, events, want) => expect(run(events)).toEqual(want));
});

describe('what the viewport says', () => {
  test.each<[SheetLoad, string | null, string | null]>([
    [IDLE, null, 'Loading…'],
    [{ kind: 'shown', key: 'A' }, null, null],
    [{ kind: 'loading', key: 'A' }, null, 'Loading…'],
    [{ kind: 'fromService', key: 'A' }, null, 'Loading from the cloud…'],
    [{ kind: 'missing', key: 'A' }, '⚠️', 'This file’s original is no longer available — it may have been moved, renamed, or deleted.'],
    [{ kind: 'openError', key: 'A', message: 'bad xref' }, '⚠️', 'Couldn’t open this PDF: bad xref'],
    [
      { kind: 'cannotPreview', key: 'A' },
      '🖼️',
      'This sheet can’t be previewed — its embedded scan is too high-resolution to render here. It will still be renamed and saved normally.',
    ],
  ])('%j', (state, icon, text) => {
    const message = sheetMessage(state);
    expect(message === null ? [null, null] : [message.icon, message.text]).toEqual([icon, text]);
  });
});
