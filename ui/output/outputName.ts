import { effectiveMetadata, renderFilename } from '../naming';
import type { SessionFile } from '../store/sessionFiles';

export type NamedFile = Pick<SessionFile, 'filename' | 'original_filename' | 'metadata'> & {
  effective?: SessionFile['metadata'] | null;
};

/**
 * A session file's output name: rendered with its position in the whole list, its fields as
 * the data rules leave them and the name it had before it was first renamed.
 */
export function outputName(
  file: NamedFile,
  index: number,
  template: string,
  prefixWidth: number,
  prefixStart: number,
): string {
  return renderFilename(
    template,
    index,
    prefixWidth,
    prefixStart,
    effectiveMetadata(file),
    file.original_filename || file.filename,
  );
}
