import { describe, expect, it } from 'vitest';
import { systemErrorSentence } from './systemErrorText';

describe('systemErrorSentence', () => {
  it.each([
    ['Read-only file system (os error 30)', 'source', 'The folder is read-only'],
    ['Failed to stat /p/a.pdf: No such file or directory (os error 2)', 'source', 'The file is no longer there'],
    ['No such file or directory (os error 2)', 'copy', 'The output folder is no longer there'],
    ['Permission denied (os error 13)', 'copy', 'This program is not allowed to change the file or its folder'],
    ['No space left on device (os error 28)', 'copy', 'The disk is full'],
    ['File name too long (os error 36)', 'source', 'The name is too long for the disk'],
    // No system error, or one without a sentence here: kept as it is.
    ['No searchable copy is available to download', 'copy', 'No searchable copy is available to download'],
    ['Something odd (os error 999)', 'source', 'Something odd (os error 999)'],
    ['(os error 2) said first', 'source', '(os error 2) said first'],
  ] as const)('%s, about the %s: %s', (text, about, sentence) => {
    expect(systemErrorSentence(text, about)).toBe(sentence);
  });
});
