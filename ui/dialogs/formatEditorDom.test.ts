import { describe, expect, it } from 'vitest';
import { createTokenPill, flattenStrayNodes, readEditorValue } from './formatEditorDom';

const classes = { pill: 'pill', remove: 'remove' };

describe('flattenStrayNodes', () => {
  it('unwraps markup an edit left in the box into text runs and pills, line breaks as spaces', () => {
    const box = document.createElement('div');
    const block = document.createElement('div');
    block.append(createTokenPill('{sheet_title}', classes), document.createElement('br'), 'two\nlines');
    const bold = document.createElement('b');
    bold.append('rev');
    box.append('A ', bold, block, 'x\r\ny');
    expect(flattenStrayNodes(box)).toBe(true);
    expect([...box.childNodes].map((n) => (n.nodeType === Node.TEXT_NODE ? n.textContent : (n as HTMLElement).dataset.token))).toEqual([
      'A ',
      'rev',
      '{sheet_title}',
      'two lines',
      'x y',
    ]);
    expect(readEditorValue(box)).toBe('A rev{sheet_title}two linesx y');
  });

  it('leaves a box of text runs and pills alone', () => {
    const box = document.createElement('div');
    box.append(createTokenPill('{prefix}', classes), ' - ');
    const before = [...box.childNodes];
    expect(flattenStrayNodes(box)).toBe(false);
    expect([...box.childNodes]).toEqual(before);
  });
});
