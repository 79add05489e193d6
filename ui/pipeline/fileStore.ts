// The one owner of the working session: the ordered list of session files with their
// in-memory fields, the naming and automation settings and the data rules. Every lasting
// change is written to the database first and then merged into memory.
import { create, useStore, type StoreApi } from 'zustand';
import { DEFAULT_DATA_RULES, DEFAULT_FILENAME_TEMPLATE, renderFilename } from '../naming';
import { createKeyedWriteQueue, createWriteQueue } from '../store/writeQueue';
import { DEFAULT_PREFIX_START, DEFAULT_PREFIX_WIDTH, updateSessionFile } from '../store/sessionFiles';
import { acceptFields } from './acceptFields';
import { automation } from './automation';
import { draftRuleActions } from './draftRules';
import { activeRules, patchEntries } from './effectiveFields';
import type { FileStoreData, FileStoreState, StoreContext } from './fileStoreState';
import { initialize } from './initialize';
import { createPolling } from './polling';
import { restoreOriginalName } from './restoreOriginalName';
import { reviewActions } from './reviewActions';
import { settingSetters } from './settings';
import { tellEachFrame } from './tellEachFrame';
import { uploadActions } from './upload';

export function initialFileStoreData(): FileStoreData {
  return {
    files: [],
    outputDirectory: null,
    prefixWidth: DEFAULT_PREFIX_WIDTH,
    prefixStart: DEFAULT_PREFIX_START,
    filenameTemplate: DEFAULT_FILENAME_TEMPLATE,
    isInitialized: false,
    isRenaming: false,
    isExporting: false,
    autoRename: false,
    autoExport: false,
    pinLowerRight: true,
    autoAccept: false,
    workflowRename: false,
    workflowExport: false,
    dataRules: DEFAULT_DATA_RULES,
    draftRules: null,
  };
}

export function createFileStore() {
  let eachFrame: ReturnType<typeof tellEachFrame<FileStoreState>> | null = null;
  const store = create<FileStoreState>()((set, get, api) => {
    eachFrame = tellEachFrame(api);
    const { quietly } = eachFrame;
    const removalWatchers = new Map<string, Set<() => void>>();
    const ctx: StoreContext = {
      get,
      set,
      patchInMemory(id, patch) {
        // An unchanged entry keeps the state as it is, so no subscriber is told of a change.
        quietly(() =>
          set((state) => {
            const files = patchEntries(state.files, id, patch, activeRules(state));
            return files === state.files ? state : { files };
          }),
        );
      },
      quietly,
      enqueueFile: createKeyedWriteQueue(),
      enqueueList: createWriteQueue(),
      enqueueRename: createWriteQueue(),
      async writeFile(id, patch) {
        if (!get().files.some((f) => f.id === id)) return;
        await updateSessionFile(id, patch);
        ctx.patchInMemory(id, patch);
      },
      initializing: null,
      whenRemoved(id) {
        let cancel = () => {};
        const removed = new Promise<void>((resolve) => {
          const watchers = removalWatchers.get(id) ?? new Set<() => void>();
          removalWatchers.set(id, watchers);
          watchers.add(resolve);
          cancel = () => {
            watchers.delete(resolve);
            if (watchers.size === 0) removalWatchers.delete(id);
          };
        });
        return { removed, cancel };
      },
      removed(ids) {
        for (const id of ids) {
          for (const resolve of removalWatchers.get(id) ?? []) resolve();
          removalWatchers.delete(id);
        }
      },
      schedulePolling: (confirmed) => polling.schedulePolling(confirmed),
      acceptFields: (id, automatic) => acceptFields(ctx, id, automatic),
      cancelAutoRename: () => runs.cancelAutoRename(),
      cancelAutoExport: () => runs.cancelAutoExport(),
    };
    const polling = createPolling(ctx);
    const runs = automation(ctx);

    return {
      ...initialFileStoreData(),
      getRenderedFilename(index, metadata, originalFilename) {
        const { filenameTemplate, prefixWidth, prefixStart } = get();
        return renderFilename(filenameTemplate, index, prefixWidth, prefixStart, metadata, originalFilename);
      },
      initialize: () => initialize(ctx),
      // Behind any read-modify-write of the file that is already under way.
      updateFile: (id, patch) => ctx.enqueueFile(id, () => ctx.writeFile(id, patch)),
      ...uploadActions(ctx),
      ...reviewActions(ctx),
      restoreOriginalName: (id) => restoreOriginalName(ctx, id),
      syncAutoRename: runs.syncAutoRename,
      syncAutoExport: runs.syncAutoExport,
      renameFiles: runs.renameFiles,
      exportFiles: runs.exportFiles,
      ...settingSetters(ctx),
      ...draftRuleActions(ctx),
      dispose() {
        polling.dispose();
        runs.cancelAutoRename();
        runs.cancelAutoExport();
      },
    };
  });
  // The views read the store through the hook: a change of one file's entry reaches them with
  // the next frame, together with the others; `subscribe` still tells every change at once.
  const viewed: StoreApi<FileStoreState> = { ...store, subscribe: eachFrame!.subscribe };
  const hook = (<T>(selector?: (state: FileStoreState) => T) => useStore(viewed, selector!)) as typeof store;
  return Object.assign(hook, store);
}

export const useFileStore = createFileStore();
export const FileStore = useFileStore;
