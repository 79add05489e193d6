import { create } from 'zustand';

/** Progress and result of the user-started check only. */
export type CheckState = 'idle' | 'checking' | 'downloading' | 'uptodate' | 'error';

export interface UpdaterState {
  /** Version of the staged (downloaded, verified) update; null while none is staged. */
  updateReady: string | null;
  /** An install is running; after a successful one it stays true until the process restarts. */
  isInstalling: boolean;
  checkState: CheckState;
}

/** Written only by the update checker (startUpdater.ts); read by the toolbar, menu and account dialog. */
export const useUpdaterStore = create<UpdaterState>()(() => ({
  updateReady: null,
  isInstalling: false,
  checkState: 'idle',
}));
export const UpdaterStore = useUpdaterStore;
