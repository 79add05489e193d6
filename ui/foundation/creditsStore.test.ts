import { describe, expect, it } from 'vitest';
import { creditsExhausted, useCreditsStore } from './creditsStore';

describe('CreditsStore', () => {
  it('starts unknown and is replaced by every answer', () => {
    expect(useCreditsStore.getState()).toMatchObject({ balance: null, low: false });
    useCreditsStore.getState().setCredits({ balance: 12, low: true });
    expect(useCreditsStore.getState()).toMatchObject({ balance: 12, low: true });
    useCreditsStore.getState().setCredits({ balance: 40, low: false });
    expect(useCreditsStore.getState()).toMatchObject({ balance: 40, low: false });
  });

  it.each([
    [null, false],
    [0, true],
    [-3, true],
    [1, false],
  ])('balance %s exhausted: %s', (balance, exhausted) => {
    expect(creditsExhausted({ balance, low: false })).toBe(exhausted);
  });
});
