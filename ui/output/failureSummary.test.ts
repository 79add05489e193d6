import { describe, expect, it } from 'vitest';
import { renameFinished } from '../workspace/flowToasts';
import { failureSummary } from './failureSummary';

const MOVED = 'The original file is no longer at this location — it may have been moved, renamed, or deleted.';
const READ_ONLY = 'The folder is read-only';

describe('failureSummary', () => {
  it.each([
    ['one failure', [READ_ONLY], READ_ONLY],
    ['every failure for one reason', [READ_ONLY, READ_ONLY, READ_ONLY], READ_ONLY],
    ['one moved away, nineteen in a read-only folder', [MOVED, ...Array(19).fill(READ_ONLY)], `${MOVED}, and 19 other errors`],
    ['two reasons, one each', [READ_ONLY, MOVED], `${READ_ONLY}, and 1 other error`],
    ['a failure without a message', [undefined, READ_ONLY], 'Rename failed, and 1 other error'],
    ['none', [], 'Rename failed'],
  ] as const)('%s', (_name, messages, text) => {
    expect(failureSummary(messages, 'Rename failed')).toBe(text);
  });

  it('is what the rename toast says of mixed failures', () => {
    const failed = (fileId: string, error: string) => ({ fileId, filename: `${fileId}.pdf`, newPath: null, outcome: 'failed' as const, error });
    expect(renameFinished([failed('a', MOVED), failed('b', READ_ONLY), failed('c', READ_ONLY)])).toEqual({
      title: '0 renamed, 3 failed',
      body: `${MOVED}, and 2 other errors`,
      intent: 'error',
    });
  });
});
