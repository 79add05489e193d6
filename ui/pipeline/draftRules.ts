// The data-rules editor works on a draft; while one exists, every effective value follows it.
import { serializeDataRules, type DataRules } from '../naming';
import { withEffective } from './effectiveFields';
import type { FileEntry, FileStoreActions, StoreContext } from './fileStoreState';
import { storeLater } from './settings';

const underRules = (files: FileEntry[], rules: DataRules) => files.map((f) => withEffective(f, rules));

export function draftRuleActions({ get, set }: StoreContext): Pick<
  FileStoreActions,
  'setDraftRules' | 'applyDraftRules' | 'revertDraftRules'
> {
  return {
    setDraftRules(rules) {
      set((state) => ({
        draftRules: serializeDataRules(rules) === serializeDataRules(state.dataRules) ? null : rules,
        files: underRules(state.files, rules),
      }));
    },
    applyDraftRules() {
      const draft = get().draftRules;
      if (!draft) return;
      // The entries' effective values already follow the draft.
      set({ dataRules: draft, draftRules: null });
      storeLater('data_rules', serializeDataRules(draft));
      get().syncAutoRename();
      get().syncAutoExport();
    },
    revertDraftRules() {
      if (!get().draftRules) return;
      set((state) => ({ draftRules: null, files: underRules(state.files, state.dataRules) }));
    },
  };
}
