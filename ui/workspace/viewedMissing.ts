import { useEffect } from 'react';
import { isInShell } from '../foundation/environment';
import { localFileExists } from '../foundation/hostBridge';

/**
 * Follows whether the viewed file's source path is gone from disk. Outside the desktop host
 * there is no disk to ask; an answer for a path that has changed since is dropped.
 */
export function useViewedMissing(path: string | null, report: (missing: boolean) => void): void {
  useEffect(() => {
    if (!isInShell() || !path) {
      report(false);
      return;
    }
    let current = true;
    localFileExists(path).then(
      (exists) => current && report(!exists),
      () => current && report(false),
    );
    return () => {
      current = false;
    };
  }, [path, report]);
}
