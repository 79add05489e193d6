import { create } from 'zustand';

export interface Credits {
  balance: number | null;
  low: boolean;
}

export interface CreditsState extends Credits {
  setCredits(credits: Credits): void;
}

export const useCreditsStore = create<CreditsState>()((setState) => ({
  balance: null,
  low: false,
  setCredits({ balance, low }: Credits) {
    setState({ balance, low });
  },
}));

export const CreditsStore = useCreditsStore;

/** Credits are spent only once a balance is known and it is 0 or less; null is "not yet known". */
export function creditsExhausted(state: Credits): boolean {
  return state.balance !== null && state.balance <= 0;
}
