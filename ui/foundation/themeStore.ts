import { create } from 'zustand';

export const THEME_STORAGE_KEY = 'lunvar_theme_dark';

export interface ThemeState {
  dark: boolean;
  toggle(): void;
  set(dark: boolean): void;
}

function readStored(): boolean {
  try {
    return localStorage.getItem(THEME_STORAGE_KEY) === '1';
  } catch {
    return false;
  }
}

function store(dark: boolean): void {
  try {
    localStorage.setItem(THEME_STORAGE_KEY, dark ? '1' : '0');
  } catch {
    // Storage can be unavailable or full; the choice then lasts for this page only.
  }
}

export const useThemeStore = create<ThemeState>()((setState, getState) => ({
  dark: readStored(),
  toggle() {
    const dark = !getState().dark;
    store(dark);
    setState({ dark });
  },
  set(dark: boolean) {
    store(dark);
    setState({ dark });
  },
}));

export const ThemeStore = useThemeStore;
