import type { SessionFile } from '../store/sessionFiles';

export const FILE_CHANGED = 'The file has changed since it was processed';

/** What is asked of the disk about a file: its size and modification time. */
export type StatFile = (path: string) => Promise<{ size: number; mtime: number | null }>;

export type SourceFacts = Pick<SessionFile, 'local_path' | 'file_size' | 'file_modified_at'>;

/** The facts of a record that may not carry the upload's ones. */
export const sourceFacts = (file: Partial<SourceFacts>): SourceFacts => ({
  local_path: file.local_path ?? null,
  file_size: file.file_size ?? null,
  file_modified_at: file.file_modified_at ?? null,
});

/**
 * Whether the file on disk is no longer the one the service read: another size or another
 * modification time than its upload saw. A file whose upload recorded no time (an older
 * row, a browser file) cannot be told changed; one that cannot be looked at is left to the
 * operation's own failure.
 */
export async function sourceChanged(file: SourceFacts, statFile: StatFile | undefined): Promise<boolean> {
  if (!statFile || !file.local_path || file.file_modified_at === null || file.file_modified_at === undefined) {
    return false;
  }
  let info;
  try {
    info = await statFile(file.local_path);
  } catch {
    return false;
  }
  return info.size !== file.file_size || info.mtime !== file.file_modified_at;
}
