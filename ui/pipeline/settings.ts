// The store's settings: their keys in app_state, how stored text loads, and the setters.
import { DEFAULT_FILENAME_TEMPLATE, parseDataRules } from '../naming';
import { setAppState } from '../store/appState';
import { DEFAULT_PREFIX_START, DEFAULT_PREFIX_WIDTH } from '../store/sessionFiles';
import type { FileStoreActions, FileStoreData, StoreContext } from './fileStoreState';

export const SETTING_KEYS = [
  'output_directory',
  'prefix_width',
  'prefix_start',
  'filename_template',
  'auto_rename',
  'auto_export',
  'workflow_rename',
  'workflow_export',
  'pin_lower_right',
  'auto_accept',
  'data_rules',
] as const;

export type SettingKey = (typeof SETTING_KEYS)[number];
export type StoredSettings = Record<SettingKey, string | null>;

export type LoadedSettings = Pick<
  FileStoreData,
  | 'outputDirectory'
  | 'prefixWidth'
  | 'prefixStart'
  | 'filenameTemplate'
  | 'autoRename'
  | 'autoExport'
  | 'workflowRename'
  | 'workflowExport'
  | 'pinLowerRight'
  | 'autoAccept'
  | 'dataRules'
>;

const isOn = (text: string | null) => text !== null && text !== '';

function leadingInteger(text: string | null): number {
  return text === null ? Number.NaN : Number.parseInt(text, 10);
}

export function loadSettings(stored: StoredSettings): LoadedSettings {
  const width = leadingInteger(stored.prefix_width);
  const start = leadingInteger(stored.prefix_start);
  const autoRename = isOn(stored.auto_rename);
  const autoExport = isOn(stored.auto_export);
  return {
    outputDirectory: stored.output_directory,
    prefixWidth: Number.isNaN(width) || width === 0 ? DEFAULT_PREFIX_WIDTH : width,
    prefixStart: start >= 1 ? start : DEFAULT_PREFIX_START,
    filenameTemplate: stored.filename_template || DEFAULT_FILENAME_TEMPLATE,
    autoRename,
    autoExport,
    workflowRename: isOn(stored.workflow_rename) || autoRename,
    workflowExport: isOn(stored.workflow_export) || autoExport,
    pinLowerRight: stored.pin_lower_right === null || stored.pin_lower_right === '1',
    autoAccept: isOn(stored.auto_accept),
    dataRules: parseDataRules(stored.data_rules),
  };
}

const flag = (on: boolean) => (on ? '1' : '');

/** A write nobody waits for: it fails quietly, and the stored value returns at the next start. */
export function storeLater(key: SettingKey, value: string): void {
  setAppState(key, value).catch((err) => console.warn(`[settings] could not store ${key}:`, err));
}

type SettingSetters = Pick<
  FileStoreActions,
  | 'setOutputDirectory'
  | 'setPrefixWidth'
  | 'setPrefixStart'
  | 'setFilenameTemplate'
  | 'setWorkflowRename'
  | 'setWorkflowExport'
  | 'setAutoRename'
  | 'setAutoExport'
  | 'setPinLowerRight'
  | 'setAutoAccept'
>;

export function settingSetters(ctx: StoreContext): SettingSetters {
  const { get, set } = ctx;
  // A flag that only changes itself: memory at once, the write not waited for.
  const flagSetter =
    (field: 'workflowRename' | 'workflowExport' | 'pinLowerRight' | 'autoAccept', key: SettingKey) =>
    async (on: boolean) => {
      set({ [field]: on });
      storeLater(key, flag(on));
    };
  const restartBoth = () => {
    get().syncAutoRename();
    get().syncAutoExport();
  };
  return {
    async setOutputDirectory(dir) {
      await setAppState('output_directory', dir ?? '');
      set({ outputDirectory: dir });
      if (get().autoExport) get().syncAutoExport();
    },
    async setPrefixWidth(n) {
      set({ prefixWidth: n });
      restartBoth();
      await setAppState('prefix_width', String(n));
    },
    async setPrefixStart(n) {
      const kept = Number.isInteger(n) && n >= 1 ? n : DEFAULT_PREFIX_START;
      set({ prefixStart: kept });
      restartBoth();
      await setAppState('prefix_start', String(kept));
    },
    async setFilenameTemplate(template) {
      set({ filenameTemplate: template });
      storeLater('filename_template', template);
      restartBoth();
    },
    setWorkflowRename: flagSetter('workflowRename', 'workflow_rename'),
    setWorkflowExport: flagSetter('workflowExport', 'workflow_export'),
    async setAutoRename(on) {
      set({ autoRename: on });
      storeLater('auto_rename', flag(on));
      if (!on) {
        ctx.cancelAutoRename();
        return;
      }
      if (!get().workflowRename) await get().setWorkflowRename(true);
      get().syncAutoRename();
    },
    async setAutoExport(on) {
      set({ autoExport: on });
      storeLater('auto_export', flag(on));
      if (!on) {
        ctx.cancelAutoExport();
        return;
      }
      if (!get().workflowExport) await get().setWorkflowExport(true);
      get().syncAutoExport();
    },
    setPinLowerRight: flagSetter('pinLowerRight', 'pin_lower_right'),
    setAutoAccept: flagSetter('autoAccept', 'auto_accept'),
  };
}
