// What the account dialog knows of the account beyond the credits: the company and the data
// region. Whoever learns them from the service sets them here; the dialog only shows them.
import { create } from 'zustand';

export const REGION_NAMES: Readonly<Record<string, string>> = { us: 'United States', ca: 'Canada' };

export function regionLabel(code: string | null | undefined): string | null {
  if (!code) return null;
  return Object.hasOwn(REGION_NAMES, code) ? REGION_NAMES[code] : code.toUpperCase();
}

export interface AccountState {
  company: string | null;
  region: string | null;
}

export const useAccountStore = create<AccountState>()(() => ({ company: null, region: null }));
export const AccountStore = useAccountStore;

/** The maker line's settings, fixed by the build. */
export const MAKER_NAME: string = __MAKER_NAME__;
export const MAKER_CONTACT: string = __MAKER_CONTACT__;

/** The version the account dialog shows: the host's, "dev" in a browser, "unknown" when asking fails. */
export async function accountVersion(inShell: boolean, ask: () => Promise<string>): Promise<string> {
  if (!inShell) return 'dev';
  try {
    const version = await ask();
    return typeof version === 'string' && version ? version : 'unknown';
  } catch {
    return 'unknown';
  }
}
