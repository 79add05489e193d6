// The system's file, folder and message dialogs.
import { invoke } from '../bridge';

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  multiple?: boolean;
  directory?: boolean;
  filters?: DialogFilter[];
  title?: string;
  defaultPath?: string;
}

export interface SaveDialogOptions {
  filters?: DialogFilter[];
  title?: string;
  defaultPath?: string;
}

export interface MessageDialogOptions {
  title?: string;
  kind?: 'info' | 'warning' | 'error';
}

/** null when cancelled; a list when `multiple` was asked for, else one path. */
export const open = (options: OpenDialogOptions = {}) =>
  invoke<string | string[] | null>('plugin:dialog|open', { ...options });

/** null when cancelled; the dialog itself asks before an existing file is chosen. */
export const save = (options: SaveDialogOptions = {}) =>
  invoke<string | null>('plugin:dialog|save', { ...options });

export const message = (text: string, options: MessageDialogOptions = {}) =>
  invoke<null>('plugin:dialog|message', { message: text, ...options }).then(() => undefined);
