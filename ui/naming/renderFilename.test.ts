import { describe, expect, it } from 'vitest';
import { cleanNamePart } from './cleanNamePart';
import { DEFAULT_FILENAME_TEMPLATE, FILENAME_TOKENS } from './filenameTokens';
import { renderFilename } from './renderFilename';

const FULL = { sheet_number: 'A-101', sheet_title: 'FIRST FLOOR PLAN' };

describe('renderFilename', () => {
  it.each([
    ['A-101', 'FIRST FLOOR PLAN', '001 A-101 - FIRST FLOOR PLAN.pdf'],
    ['A-101', undefined, '001 A-101.pdf'],
    ['A-101', '', '001 A-101.pdf'],
    [undefined, 'FIRST FLOOR PLAN', '001 FIRST FLOOR PLAN.pdf'],
    [undefined, undefined, '001.pdf'],
    ['A/101', 'PLAN: LEVEL 2', '001 A-101 - PLAN LEVEL 2.pdf'],
    ['  ', '"*?"', '001.pdf'],
  ])('default template with %j / %j gives %j', (sheet_number, sheet_title, expected) => {
    expect(renderFilename(DEFAULT_FILENAME_TEMPLATE, 0, 3, 1, { sheet_number, sheet_title }, 'scan.pdf')).toBe(expected);
  });

  it.each([
    ['', FULL, 'Untitled.pdf'],
    ['{sheet_title}', { sheet_number: 'A-101' }, 'Untitled.pdf'],
    ['---', FULL, 'Untitled.pdf'],
    ['{sheet_number}.pdf', FULL, 'A-101.pdf.pdf'],
    ['{prefix}_{sheet_title}', { sheet_number: 'A-101' }, '001.pdf'],
    ['{prefix}.{sheet_title}', { sheet_number: 'A-101' }, '001..pdf'],
    ['{sheet_title} (draft)', { sheet_number: 'A-101' }, '(draft).pdf'],
    ['{sheet_number}/{sheet_title}', FULL, 'A-101-FIRST FLOOR PLAN.pdf'],
    ['plans\\{sheet_number}', FULL, 'plans-A-101.pdf'],
    ['{prefix}{sheet_number}', FULL, '001 A-101.pdf'],
    ['{sheet_number}{sheet_number}{sheet_number}', FULL, 'A-101 A-101 A-101.pdf'],
    ['{prefix}{sheet_number}{sheet_title}', { sheet_title: 'PLAN' }, '001 PLAN.pdf'],
    ['{date} {Prefix} {sheet_number}', FULL, '{date} {Prefix} A-101.pdf'],
    ['{sheet_number}  -  {sheet_title}', { sheet_number: 'A-101', sheet_title: 'FIRST\nFLOOR \t  PLAN' }, 'A-101 - FIRST FLOOR PLAN.pdf'],
    ['_{sheet_number}_', FULL, 'A-101.pdf'],
    ['{sheet_title}', { sheet_title: 'COST $& $1 $$' }, 'COST $& $1 $$.pdf'],
  ])('template %j gives %j', (template, metadata, expected) => {
    expect(renderFilename(template, 0, 3, 1, metadata, 'scan.pdf')).toBe(expected);
  });

  describe('a name the disk takes', () => {
    const bytes = (text: string) => new TextEncoder().encode(text).length;
    const render = (title: string, template = '{sheet_title}') => renderFilename(template, 0, 3, 1, { sheet_title: title });

    it.each([
      ['plain letters', 'PLAN '.repeat(200).trim()],
      ['three-byte letters', '平面図'.repeat(200)],
      ['four-byte letters', '\u{1F3D7}'.repeat(100)],
      ['accented letters spelt decomposed', 'Ge\u0301ne\u0301ral '.repeat(60)],
    ])('a long title of %s fits 255 bytes with the longest suffix', (_, title) => {
      const name = render(title);
      const numbered = `${name.slice(0, -4)} (10000).pdf`;
      expect(bytes(numbered)).toBeLessThanOrEqual(255);
      expect(bytes(numbered)).toBeGreaterThan(240);
      // Cut between characters: the shortened name is the start of the whole one, an accent with its letter.
      expect(title.normalize('NFC').startsWith(name.slice(0, -4))).toBe(true);
      expect(name).not.toMatch(/[\ud800-\udbff]\.pdf$|[ \u0301]\.pdf$/);
    });

    it('shortens the same title to the same stem every time, so its numbered names are recognised', () => {
      const title = 'FLOOR PLAN - LEVEL 1 - '.repeat(20);
      expect(render(title)).toBe(render(title));
      expect(render(title).endsWith(' -.pdf')).toBe(false);
      expect(render(`${title}MORE TEXT`)).toBe(render(title));
    });

    it('leaves a name that fits alone', () => {
      const title = 'P'.repeat(243);
      expect(render(title)).toBe(`${title}.pdf`);
      expect(render(`${title}Q`)).toBe(`${title}.pdf`);
    });
  });

  it.each([
    ['control characters inside a value are deleted', { sheet_title: 'FLOOR\u0001PLAN\u001f\u007f\u0085\u009f' }, 'FLOORPLAN.pdf'],
    ['white-space controls become one space', { sheet_title: 'FLOOR\t\n\u000b\u000c\rPLAN' }, 'FLOOR PLAN.pdf'],
    ['a value of controls alone is empty', { sheet_number: '\u0002\u0003', sheet_title: 'PLAN' }, 'PLAN.pdf'],
    ['a NUL inside a value is no empty field', { sheet_number: 'A\u0000101', sheet_title: 'PLAN' }, 'A101 - PLAN.pdf'],
    ['leading dots are removed', { sheet_number: '.A-101', sheet_title: '' }, 'A-101.pdf'],
    ['dots and separators at the start go together', { sheet_number: '. . _A', sheet_title: '' }, 'A.pdf'],
    ['a name of dots alone is untitled', { sheet_number: '...', sheet_title: '' }, 'Untitled.pdf'],
    ['inner and trailing dots stay', { sheet_number: 'A.1.', sheet_title: '' }, 'A.1..pdf'],
    ['decomposed accents are composed', { sheet_number: 'A', sheet_title: 'Re\u0301sume\u0301' }, 'A - R\u00e9sum\u00e9.pdf'],
  ])('%s', (_, metadata, expected) => {
    expect(renderFilename('{sheet_number} - {sheet_title}', 0, 3, 1, metadata)).toBe(expected);
  });

  it.each([
    ['{sheet_number}', { sheet_number: '{sheet_title} {prefix}', sheet_title: 'T' }, 'T {prefix}.pdf'],
    ['{sheet_{sheet_number}}', { sheet_number: 'title', sheet_title: 'T' }, 'T.pdf'],
    ['{sheet_title}{original}', { sheet_title: '{' }, '{ scan.pdf'],
  ])('substitutes token text that an earlier value brings in (%j)', (template, metadata, expected) => {
    // Later passes meet it; a pass already done does not.
    expect(renderFilename(template, 0, 3, 1, metadata, 'scan.pdf')).toBe(expected);
  });

  it.each([
    [0, 3, 1, '001'],
    [1, 3, 1, '002'],
    [1233, 3, 1, '1234'],
    [999_998, 3, 1, '999999'],
    [4, 0, 1, '5'],
    [4, 1, 1, '5'],
    [0, 5, 10, '00010'],
    [2 ** 70, 3, 0, '1180591620717411303424'],
    [0, -2, 1, '1'],
    // Shortened as any long name is.
    [0, 1e9, 1, '0'.repeat(243)],
  ])('index %d, width %d, start %d numbers the file %j', (index, width, start, prefix) => {
    expect(renderFilename('{prefix}', index, width, start, {})).toBe(`${prefix}.pdf`);
  });

  it.each([
    ['A.B.pdf', 'A.B'],
    ['plan', 'plan'],
    ['plan.', 'plan.'],
    ['.pdf', null],
    ['rev.2/plan', 'rev.2-plan'],
    ['site plan: east.PDF', 'site plan east'],
    [null, null],
  ])('{original} of %j is %j', (original, expected) => {
    expect(renderFilename('{original}', 0, 3, 1, {}, original)).toBe(`${expected ?? 'Untitled'}.pdf`);
  });

  it('renders the default template next to {original}', () => {
    expect(renderFilename('{original} {sheet_number}', 2, 3, 1, FULL, 'IMG_0042.pdf')).toBe('IMG_0042 A-101.pdf');
  });
});

describe('cleanNamePart', () => {
  it.each([
    [undefined, ''],
    [null, ''],
    ['', ''],
    ['  A\\B/C  ', 'A-B-C'],
    ['<a>:"b"|c?*', 'abc'],
    ['x\u00a0\u2003\u2028\ufeff y', 'x y'],
    ['a - b', 'a - b'],
    ['\u0001a\u0000b\u009f c\u001c', 'ab c'],
    ['\u0085a\u000b\u0007', 'a'],
    // Invisible characters that disguise a name go; the joiners stay.
    ['Plan\u202eexe.fdp', 'Planexe.fdp'],
    ['\u2066a\u2069\u200e\u200f\u200b b\ufeff\u202a\u202d', 'a b'],
    ['a\ufeffb', 'ab'],
    ['\u0646\u200c\u0645 \u{1f468}\u200d\u{1f527}', '\u0646\u200c\u0645 \u{1f468}\u200d\u{1f527}'],
    // Halves of surrogate pairs alone go; whole pairs stay.
    ['\ud83c\u{1f3d7}\udfd7 x\ud83c', '\u{1f3d7} x'],
  ])('%j gives %j', (value, expected) => {
    expect(cleanNamePart(value)).toBe(expected);
  });
});

describe('FILENAME_TOKENS', () => {
  it('lists the four tokens in editor order, each of which the renderer knows', () => {
    expect(FILENAME_TOKENS.map((t) => [t.token, t.label])).toEqual([
      ['{prefix}', 'Number'],
      ['{sheet_number}', 'Sheet Number'],
      ['{sheet_title}', 'Sheet Title'],
      ['{original}', 'Original Name'],
    ]);
    for (const { token } of FILENAME_TOKENS) {
      expect(renderFilename(token, 0, 3, 1, {}, '')).not.toContain(token);
    }
  });
});

describe('renderFilename against the step-by-step definition', () => {
  // The naming steps written out literally, one regular expression per step.
  function byDefinition(template: string, index: number, metadata: Record<string, string>, original: string): string {
    const clean = (value = '') =>
      value
        .replace(/[/\\]/g, '-')
        .replace(/[<>:|?*"]/g, '')
        .replace(/(?!\s)[\u0000-\u001f\u007f-\u009f]|[\u200b\u200e\u200f\u202a-\u202e\u2066-\u2069\ufeff]/g, '')
        .replace(/[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g, '')
        .replace(/\s+/g, ' ')
        .trim();
    const token = '\\{(?:prefix|sheet_number|sheet_title|original)\\}';
    const values: [string, string][] = [
      ['{prefix}', String(1 + index).padStart(3, '0')],
      ['{sheet_number}', clean(metadata.sheet_number)],
      ['{sheet_title}', clean(metadata.sheet_title)],
      ['{original}', clean(original.replace(/\.[^./\\]+$/, ''))],
    ];
    let text = template.replace(new RegExp(`(${token})(?=${token})`, 'g'), '$1 ');
    for (const [name, value] of values) text = text.split(name).join(value || '\u0000');
    text = text
      .replace(/[/\\]/g, '-')
      .replace(/[<>:|?*"]/g, '')
      .replace(/[ \-_]*\u0000[ \-_]*/g, ' ')
      .replace(/\s+/g, ' ')
      .replace(/^[ \-_.]+|[ \-_]+$/g, '')
      .normalize('NFC');
    return `${text || 'Untitled'}.pdf`;
  }

  const TEMPLATE_PIECES = ['{prefix}', '{sheet_number}', '{sheet_title}', '{original}', ' ', ' - ', '_', '.', '/', ':', '{', '}', '{sheet_', 'title}', 'x', '\t', '\u0000'];
  const VALUE_PIECES = ['', 'A', '101', ' ', '  ', '-', '_', '/', '"', '{', '}', '{sheet_title}', '{original}', 'title', 'title}', '{sheet_', '$&', '\n', 'é', 'e\u0301', '.', '\u0001', '\u0085', '\u001f', '\u202e', '\u2067', '\u200b', '\ufeff', '\u200c', '\u200d', '\ud83c', '\udfd7', '\u{1f3d7}'];

  it('agrees on random templates and values, braces and empty fields included', () => {
    let state = 7;
    const random = () => ((state = (state * 48271) % 2147483647) / 2147483647);
    const compose = (pieces: string[], most: number) =>
      Array.from({ length: Math.floor(random() * most) }, () => pieces[Math.floor(random() * pieces.length)]).join('');
    for (let run = 0; run < 3000; run++) {
      const template = compose(TEMPLATE_PIECES, 7);
      const metadata = { sheet_number: compose(VALUE_PIECES, 4), sheet_title: compose(VALUE_PIECES, 4) };
      const original = `${compose(VALUE_PIECES, 3)}.pdf`;
      const index = Math.floor(random() * 2000);
      expect(renderFilename(template, index, 3, 1, metadata, original), JSON.stringify([template, metadata, original])).toBe(
        byDefinition(template, index, metadata, original),
      );
    }
  });
});
