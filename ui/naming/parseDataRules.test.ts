import { describe, expect, it } from 'vitest';
import { DEFAULT_DATA_RULES, type DataRules } from './dataRules';
import { checkReplacement, parseDataRules } from './parseDataRules';
import { serializeDataRules } from './serializeDataRules';

const ENTRY = { id: 'e1', field: 'sheet_title', find: 'st.', replace: 'Street', regex: false };

describe('parseDataRules', () => {
  it.each([undefined, null, '', '{', 'null', '42', '"rules"', 'true', '[]', '[{"enabled":true}]', '{}'])(
    'falls back to the defaults for %j',
    (text) => {
      expect(parseDataRules(text)).toEqual(DEFAULT_DATA_RULES);
    },
  );

  it('reads a full stored rule set', () => {
    const stored = {
      enabled: true,
      sheetNumber: { case: 'upper', separator: 'dash' },
      sheetTitle: { case: 'title' },
      replacements: [ENTRY, { ...ENTRY, id: 'e2', field: 'both', regex: true }],
    };
    expect(parseDataRules(JSON.stringify(stored))).toEqual(stored);
  });

  it.each([
    ['enabled must be the boolean true', { enabled: 'yes' }, { enabled: false }],
    ['unknown separator', { sheetNumber: { case: 'lower', separator: 'slash' } }, { sheetNumber: { case: 'lower', separator: 'as-is' } }],
    ['unknown case', { sheetTitle: { case: 'Title' } }, { sheetTitle: { case: 'as-is' } }],
    ['null member', { sheetNumber: null, sheetTitle: 7 }, {}],
    ['replacements not a list', { replacements: { 0: ENTRY } }, {}],
    ['invalid entries dropped, order kept', {
      replacements: [
        { ...ENTRY, id: 'a' },
        { ...ENTRY, enabled: false },
        { ...ENTRY, regex: undefined },
        { ...ENTRY, field: 'title' },
        { ...ENTRY, id: 'b', enabled: true },
        null,
        'x',
      ],
    }, { replacements: [{ ...ENTRY, id: 'a' }, { ...ENTRY, id: 'b' }] }],
  ])('%s', (_, stored, expected) => {
    expect(parseDataRules(JSON.stringify(stored))).toEqual({ ...DEFAULT_DATA_RULES, ...expected });
  });

  it('hands out its own copy, never the frozen defaults', () => {
    const parsed = parseDataRules('');
    parsed.replacements.push({ ...ENTRY, field: 'both' });
    parsed.sheetTitle.case = 'upper';
    expect(DEFAULT_DATA_RULES.replacements).toEqual([]);
    expect(DEFAULT_DATA_RULES.sheetTitle.case).toBe('as-is');
    expect(() => DEFAULT_DATA_RULES.replacements.push({ ...ENTRY, field: 'both' })).toThrow();
  });
});

describe('checkReplacement', () => {
  it.each([
    ['keeps exactly the five members', { ...ENTRY, enabled: true, note: 'x' }, ENTRY],
    ['null', null, null],
    ['a list', [ENTRY], null],
    ['id not text', { ...ENTRY, id: 1 }, null],
    ['find missing', { ...ENTRY, find: undefined }, null],
    ['replace not text', { ...ENTRY, replace: null }, null],
    ['regex as text', { ...ENTRY, regex: 'true' }, null],
    ['switched off', { ...ENTRY, enabled: false }, null],
  ])('%s', (_, value, expected) => {
    expect(checkReplacement(value)).toEqual(expected);
  });
});

describe('serializeDataRules', () => {
  it('writes compact JSON in the fixed member order whatever order it was given', () => {
    const shuffled: DataRules = {
      replacements: [{ regex: true, replace: '$1', find: '(\\d)', field: 'both', id: 'r' }],
      sheetTitle: { case: 'lower' },
      sheetNumber: { separator: 'dot', case: 'title' },
      enabled: true,
    };
    expect(serializeDataRules(shuffled)).toBe(
      '{"enabled":true,"sheetNumber":{"case":"title","separator":"dot"},"sheetTitle":{"case":"lower"},' +
        '"replacements":[{"id":"r","field":"both","find":"(\\\\d)","replace":"$1","regex":true}]}',
    );
  });

  // Random stored texts, biased towards rule-shaped records so most members are exercised.
  function randomStoredText(seed: number): string {
    let state = seed;
    const random = () => {
      state = (state * 1103515245 + 12345) % 2147483648;
      return state / 2147483648;
    };
    const pick = <T>(values: readonly T[]): T => values[Math.floor(random() * values.length)];
    const texts = ['', 'as-is', 'upper', 'title', 'dash', 'none', 'both', 'sheet_title', 'st.', '"', '\u2028', '$1', 'é'];
    const value = (depth: number): unknown => {
      const kind = depth > 2 ? pick(['text', 'number', 'bool', 'null']) : pick(['text', 'number', 'bool', 'null', 'list', 'record']);
      if (kind === 'text') return pick(texts);
      if (kind === 'number') return Math.floor(random() * 100) - 50;
      if (kind === 'bool') return random() < 0.5;
      if (kind === 'null') return null;
      if (kind === 'list') return Array.from({ length: Math.floor(random() * 3) }, () => value(depth + 1));
      return Object.fromEntries(Array.from({ length: Math.floor(random() * 3) }, () => [pick(['x', 'case', 'id']), value(depth + 1)]));
    };
    const entry = () => ({
      ...(random() < 0.8 ? { id: pick(texts) } : {}),
      field: random() < 0.8 ? pick(['sheet_number', 'sheet_title', 'both']) : value(2),
      find: random() < 0.9 ? pick(texts) : value(2),
      replace: random() < 0.9 ? pick(texts) : value(2),
      regex: random() < 0.9 ? random() < 0.5 : value(2),
      ...(random() < 0.2 ? { enabled: random() < 0.5 } : {}),
    });
    const stored =
      random() < 0.15
        ? value(0)
        : {
            enabled: random() < 0.7 ? random() < 0.5 : value(1),
            sheetNumber: random() < 0.8 ? { separator: pick(texts), case: pick(texts) } : value(1),
            sheetTitle: random() < 0.8 ? { case: pick(texts) } : value(1),
            replacements: random() < 0.8 ? Array.from({ length: Math.floor(random() * 4) }, entry) : value(1),
          };
    const text = JSON.stringify(stored) ?? '';
    return random() < 0.05 ? text.slice(0, -1) : text;
  }

  it('is stable over parse and serialise for random stored texts', () => {
    for (let seed = 1; seed <= 500; seed++) {
      const text = randomStoredText(seed);
      const parsed = parseDataRules(text);
      const serialized = serializeDataRules(parsed);
      expect(parseDataRules(serialized), text).toEqual(parsed);
      expect(serializeDataRules(parseDataRules(serialized)), text).toBe(serialized);
    }
  });
});
