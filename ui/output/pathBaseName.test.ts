import { describe, expect, it } from 'vitest';
import { pathBaseName, splitPath } from './pathBaseName';

describe('pathBaseName', () => {
  it.each([
    ['/home/ann/plans/A101.pdf', 'A101.pdf'],
    ['C:\\Users\\ann\\plans\\A101.pdf', 'A101.pdf'],
    ['D:\\mixed/plans\\A102.pdf', 'A102.pdf'],
    ['A101.pdf', 'A101.pdf'],
    ['/home/ann/', ''],
    // A "\" in a name of this system's own paths is part of the name.
    ['/home/ann/a\\b.pdf', 'a\\b.pdf'],
    ['/home/ann/odd\\folder/A101.pdf', 'A101.pdf'],
  ])('%s → %s', (path, name) => {
    expect(pathBaseName(path)).toBe(name);
  });

  it('keeps the separator with the folder', () => {
    expect(splitPath('/home/ann/odd\\folder/A101.pdf')).toEqual({ folder: '/home/ann/odd\\folder/', name: 'A101.pdf' });
    expect(splitPath('C:\\plans\\A101.pdf')).toEqual({ folder: 'C:\\plans\\', name: 'A101.pdf' });
    expect(splitPath('A101.pdf')).toEqual({ folder: '', name: 'A101.pdf' });
  });
});
