// A plain list of the session's files, standing in for the file table until it exists, so
// files can be seen, viewed, checked and retried. It takes the table's props, so the table
// replaces it where the view mounts it.
import { memo } from 'react';
import { Button, Checkbox, makeStyles, mergeClasses, tokens } from '@fluentui/react-components';
import type { FileEntry } from '../pipeline';
import { renderedName, type Naming } from './derivedValues';

const useStyles = makeStyles({
  list: { height: '100%', overflowY: 'auto', fontSize: tokens.fontSizeBase200 },
  row: {
    display: 'grid',
    gridTemplateColumns: '32px 44px minmax(0, 1fr) minmax(0, 1fr) 90px',
    alignItems: 'center',
    gap: '6px',
    minHeight: '30px',
    padding: '0 8px',
    cursor: 'default',
    borderBottom: `1px solid ${tokens.colorNeutralStroke3}`,
  },
  head: { fontWeight: tokens.fontWeightSemibold, color: tokens.colorNeutralForeground3 },
  viewed: { backgroundColor: tokens.colorBrandBackground2 },
  cell: { overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' },
  empty: { padding: '16px', color: tokens.colorNeutralForeground3 },
});

export interface FileListStandInProps extends Naming {
  files: FileEntry[];
  visibleIds: readonly string[];
  selectedFileId: string | null;
  checkedIds: ReadonlySet<string>;
  onFileSelected(file: FileEntry): void;
  onToggleChecked(id: string, position: number, shift: boolean): void;
  onToggleAll(ids: readonly string[]): void;
  onRetry(id: string): void;
}

// Drawn again only when its own props change, not on every render of the view.
export const FileListStandIn = memo(function FileListStandIn(props: FileListStandInProps) {
  const styles = useStyles();
  const visible = new Set(props.visibleIds);
  const allChecked = props.visibleIds.length > 0 && props.visibleIds.every((id) => props.checkedIds.has(id));
  return (
    <div className={styles.list} data-file-table="" role="grid" aria-label="Files">
      <div className={mergeClasses(styles.row, styles.head)} role="row">
        <Checkbox aria-label="Check all rows" checked={allChecked} onChange={() => props.onToggleAll(props.visibleIds)} />
        <span>#</span>
        <span>Source File</span>
        <span>Output Name</span>
        <span>Status</span>
      </div>
      {props.files.map((file, index) =>
        visible.has(file.id) ? (
          <div
            key={file.id}
            role="row"
            tabIndex={0}
            data-row-id={file.id}
            aria-selected={file.id === props.selectedFileId}
            className={mergeClasses(styles.row, file.id === props.selectedFileId && styles.viewed)}
            onClick={() => props.onFileSelected(file)}
          >
            <span onClick={(e) => e.stopPropagation()}>
              <Checkbox
                aria-label={`Check ${file.filename}`}
                checked={props.checkedIds.has(file.id)}
                onClick={(e) => props.onToggleChecked(file.id, index, e.shiftKey)}
              />
            </span>
            <span>{index + props.prefixStart}</span>
            <span className={styles.cell} title={file.filename}>
              {file.filename}
            </span>
            <span className={styles.cell}>{renderedName(file, index, props)}</span>
            <span className={styles.cell} data-status={file.status} title={file.error}>
              {file.status === 'failed' ? (
                <Button size="small" appearance="subtle" onClick={(e) => (e.stopPropagation(), props.onRetry(file.id))}>
                  Retry
                </Button>
              ) : (
                file.status
              )}
            </span>
          </div>
        ) : null,
      )}
      {props.visibleIds.length === 0 ? <div className={styles.empty}>No files match</div> : null}
    </div>
  );
});
