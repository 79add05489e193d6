// Base directories and path arithmetic, done by the host so they follow its platform rules.
import { invoke } from '../bridge';

export type BaseDirectory =
  | 'AppConfig'
  | 'AppData'
  | 'AppLocalData'
  | 'AppCache'
  | 'AppLog'
  | 'Home'
  | 'Desktop'
  | 'Document'
  | 'Download'
  | 'Temp';

export const resolveDirectory = (directory: BaseDirectory) =>
  invoke<string>('plugin:path|resolve_directory', { directory });

export const appConfigDir = () => resolveDirectory('AppConfig');
export const appDataDir = () => resolveDirectory('AppData');
export const appLocalDataDir = () => resolveDirectory('AppLocalData');
export const appCacheDir = () => resolveDirectory('AppCache');
export const appLogDir = () => resolveDirectory('AppLog');
export const homeDir = () => resolveDirectory('Home');
export const downloadDir = () => resolveDirectory('Download');

export const join = (...paths: string[]) => invoke<string>('plugin:path|join', { paths });
export const dirname = (path: string) => invoke<string>('plugin:path|dirname', { path });
export const basename = (path: string) => invoke<string>('plugin:path|basename', { path });
export const extname = (path: string) => invoke<string>('plugin:path|extname', { path });
export const normalize = (path: string) => invoke<string>('plugin:path|normalize', { path });
export const isAbsolute = (path: string) => invoke<boolean>('plugin:path|is_absolute', { path });
