import { describe, expect, it } from 'vitest';
import { applyCase } from './applyCase';
import type { LetterCase } from './dataRules';

describe('applyCase', () => {
  it.each([
    ['straße plan', 'upper', 'STRASSE PLAN'],
    ['title', 'upper', 'TITLE'],
    ['ÉTAGE İ', 'lower', 'étage i̇'],
    ['FIRST FLOOR', 'title', 'First Floor'],
    ['MiXeD', 'as-is', 'MiXeD'],
    ['MiXeD', 'sentence', 'MiXeD'],
  ])('%j as %j gives %j', (text, letterCase, expected) => {
    expect(applyCase(text, letterCase as LetterCase)).toBe(expected);
  });
});
