// The file table's sticky header: the select-all box, the sortable headers with the arrow of
// their next direction, and the edges that resize the columns. Drawn again only when its own
// inputs change, not on every scroll of the body.
import { memo, type ReactNode, type Ref } from 'react';
import { Checkbox, mergeClasses, Tooltip } from '@fluentui/react-components';
import { ArrowSortDownRegular, ArrowSortUpRegular } from '@fluentui/react-icons';
import { formatShortcut } from '../foundation/keyBindings';
import { COLUMNS, type ColumnId } from './fileTableColumns';
import { nextDirection, SORT_DESCRIPTORS, sortDescriptor, type LastSort, type SortColumn } from './fileTableSort';
import { useFileTableStyles } from './fileTableStyles';

export interface HeaderActions {
  sort(column: SortColumn): void;
  toggleAll(): void;
  startResize(id: ColumnId, startX: number, element: HTMLElement, pointerId: number): void;
}

export interface FileTableHeaderProps {
  headerRef: Ref<HTMLDivElement>;
  template: string;
  totalWidth: number;
  allState: boolean | 'mixed';
  lastSort: LastSort | null;
  actions: HeaderActions;
}

const SORTABLE = new Set<string>(SORT_DESCRIPTORS.map((d) => d.column));

function FileTableHeaderView({ headerRef, template, totalWidth, allState, lastSort, actions }: FileTableHeaderProps) {
  const styles = useFileTableStyles();
  return (
    <div ref={headerRef} role="rowgroup" className={styles.header} style={{ width: `max(${totalWidth}px, 100%)` }}>
      <div role="row" aria-rowindex={1} className={styles.grid} style={{ gridTemplateColumns: template }}>
        {COLUMNS.map(({ id, header: text }) => {
          let content: ReactNode = text;
          if (id === 'select') {
            content = (
              <Tooltip
                relationship="description"
                content={
                  <>
                    Select all <kbd className={styles.keyCap}>{formatShortcut('Mod+A')}</kbd>
                  </>
                }
              >
                <Checkbox aria-label="Select all rows" tabIndex={-1} checked={allState} onChange={actions.toggleAll} />
              </Tooltip>
            );
          } else if (SORTABLE.has(id)) {
            const column = id as SortColumn;
            const descending = nextDirection(lastSort, column) === 'desc';
            const Arrow = descending ? ArrowSortDownRegular : ArrowSortUpRegular;
            content = (
              <Tooltip
                relationship="label"
                content={`Sort by ${sortDescriptor(column).label}${descending ? ' (descending)' : ''}`}
              >
                <button type="button" className={styles.sortButton} onClick={() => actions.sort(column)} data-sort={column}>
                  {text}
                  <Arrow className="sort-arrow" />
                </button>
              </Tooltip>
            );
          }
          return (
            <div
              key={id}
              role="columnheader"
              data-column={id}
              className={mergeClasses(styles.headCell, id === 'drag' && styles.dragCell)}
            >
              {content}
              {id === 'select' || id === 'drag' ? null : (
                <span
                  className={styles.resizer}
                  aria-hidden
                  onPointerDown={(e) => {
                    e.preventDefault();
                    e.stopPropagation();
                    actions.startResize(id, e.clientX, e.currentTarget, e.pointerId);
                  }}
                />
              )}
            </div>
          );
        })}
      </div>
    </div>
  );
}

export const FileTableHeader = memo(FileTableHeaderView);
