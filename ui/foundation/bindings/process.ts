import { invoke } from '../bridge';

/** Re-executes the program; the returned promise never settles because the page goes away. */
export const relaunch = () => invoke<never>('plugin:process|restart');
