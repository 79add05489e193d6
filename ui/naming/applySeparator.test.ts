import { describe, expect, it } from 'vitest';
import { applySeparator } from './applySeparator';

describe('applySeparator', () => {
  it.each([
    ['A101', 'dash', 'A-101'],
    ['A 101', 'dash', 'A-101'],
    ['A.101', 'dash', 'A-101'],
    ['A·101', 'dash', 'A-101'],
    ['A • _101', 'dash', 'A-101'],
    ['FP101A', 'dash', 'FP-101A'],
    ['M1.01', 'dash', 'M-1.01'],
    ['A-101.2', 'none', 'A101.2'],
    ['A-101-B 2', 'dot', 'A.101-B 2'],
    ['a101', 'space', 'a 101'],
    ['A-101', 'as-is', 'A-101'],
    ['ABCDE101', 'dash', 'ABCDE101'],
    ['1A101', 'dash', '1A101'],
    ['AB-CD', 'dash', 'AB-CD'],
    ['É101', 'dash', 'É101'],
    ['A١٠١', 'dash', 'A١٠١'],
    ['', 'dash', ''],
  ] as const)('%j with %j gives %j', (text, separator, expected) => {
    expect(applySeparator(text, separator)).toBe(expected);
  });
});
