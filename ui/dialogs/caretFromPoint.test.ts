import { expect, test } from 'vitest';
import { caretFromPoint } from './caretFromPoint';

const text = { nodeType: 3 } as unknown as Node;

test.each([
  ['the standard call', { caretPositionFromPoint: () => ({ offsetNode: text, offset: 2 }) }, { node: text, offset: 2 }],
  [
    'the older range call (WebKitGTK)',
    { caretRangeFromPoint: () => ({ startContainer: text, startOffset: 3 }) },
    { node: text, offset: 3 },
  ],
  [
    'the standard call first when both exist',
    {
      caretPositionFromPoint: () => ({ offsetNode: text, offset: 1 }),
      caretRangeFromPoint: () => ({ startContainer: text, startOffset: 9 }),
    },
    { node: text, offset: 1 },
  ],
  ['no caret under the point', { caretPositionFromPoint: () => null }, null],
  ['neither call', {}, null],
])('%s', (_, doc, caret) => {
  expect(caretFromPoint(5, 5, doc as unknown as Document)).toEqual(caret);
});
