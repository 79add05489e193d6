// Facts about the operating system the host runs on.
import { invoke } from '../bridge';

export const platform = () => invoke<string>('plugin:os|platform');
export const arch = () => invoke<string>('plugin:os|arch');
export const family = () => invoke<string>('plugin:os|family');
export const version = () => invoke<string>('plugin:os|version');
export const type = () => invoke<string>('plugin:os|os_type');
export const locale = () => invoke<string | null>('plugin:os|locale');
export const exeExtension = () => invoke<string>('plugin:os|exe_extension');
