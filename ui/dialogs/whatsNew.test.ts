import { describe, expect, it } from 'vitest';
import { embedAddress } from './whatsNew';

describe('embedAddress', () => {
  it.each([
    ['https://lunvar.app/whats-new/0.6.1/embed', true, 'https://lunvar.app/whats-new/0.6.1/embed?theme=dark'],
    ['https://lunvar.app/whats-new/0.6.1/embed', false, 'https://lunvar.app/whats-new/0.6.1/embed?theme=light'],
    // An address with a query or a fragment stays valid.
    ['https://lunvar.app/embed?v=0.6.1', true, 'https://lunvar.app/embed?v=0.6.1&theme=dark'],
    ['https://lunvar.app/embed#notes', false, 'https://lunvar.app/embed?theme=light#notes'],
    ['https://lunvar.app/embed?theme=light', true, 'https://lunvar.app/embed?theme=dark'],
  ])('%s (dark %s)', (url, dark, address) => expect(embedAddress(url, dark)).toBe(address));
});
