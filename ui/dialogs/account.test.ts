import { describe, expect, it } from 'vitest';
import { accountVersion, regionLabel } from './account';

describe('account facts', () => {
  it.each([
    [null, null],
    ['', null],
    ['us', 'United States'],
    ['ca', 'Canada'],
    ['eu', 'EU'],
    // Not a name from the object's prototype.
    ['constructor', 'CONSTRUCTOR'],
  ])('region %j → %j', (code, label) => expect(regionLabel(code)).toBe(label));

  it.each([
    ['a browser', false, () => Promise.resolve('9.9.9'), 'dev'],
    ['the host', true, () => Promise.resolve('0.6.1'), '0.6.1'],
    ['a failed query', true, () => Promise.reject(new Error('no')), 'unknown'],
    ['an empty answer', true, () => Promise.resolve(''), 'unknown'],
  ])('version in %s', async (_, inShell, ask, shown) => expect(await accountVersion(inShell, ask)).toBe(shown));
});
