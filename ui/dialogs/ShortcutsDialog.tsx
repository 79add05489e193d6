// The keyboard shortcuts, grouped, from the binding list the workspace runs on.
import {
  Dialog,
  DialogBody,
  DialogContent,
  DialogSurface,
  DialogTitle,
  makeStyles,
  tokens,
} from '@fluentui/react-components';
import { Fragment, useMemo } from 'react';
import { isMacPlatform } from '../foundation/environment';
import { formatShortcut, type KeyBinding } from '../foundation/keyBindings';
import { CloseAction } from './dialogParts';
import { shortcutGroups } from './shortcuts';

export interface ShortcutsDialogProps {
  open: boolean;
  bindings: readonly KeyBinding[];
  onClose: () => void;
}

const useStyles = makeStyles({
  // Two columns where the window has room for a description beside the widest keys, else
  // one: at 720 px the long key pairs left the descriptions a word or two a line.
  surface: { width: '960px', maxWidth: 'calc(100vw - 48px)' },
  columns: { display: 'grid', gridTemplateColumns: 'repeat(auto-fit, minmax(400px, 1fr))', columnGap: '28px', rowGap: '16px' },
  title: {
    fontSize: tokens.fontSizeBase200,
    fontWeight: tokens.fontWeightSemibold,
    textTransform: 'uppercase',
    color: tokens.colorNeutralForeground3,
    marginBottom: '6px',
  },
  rows: { display: 'grid', gridTemplateColumns: 'minmax(96px, max-content) 1fr', columnGap: '12px', rowGap: '6px', alignItems: 'center' },
  keys: { whiteSpace: 'nowrap', display: 'flex', alignItems: 'center', gap: '4px' },
  cap: {
    fontFamily: tokens.fontFamilyMonospace,
    fontSize: '11px',
    lineHeight: '18px',
    padding: '0 5px',
    backgroundColor: tokens.colorNeutralBackground3,
    border: `1px solid ${tokens.colorNeutralStroke1}`,
    boxShadow: `inset 0 -1px 0 ${tokens.colorNeutralStroke1}`,
    borderRadius: tokens.borderRadiusSmall,
  },
  muted: { color: tokens.colorNeutralForeground3 },
  note: { color: tokens.colorNeutralForeground3, marginTop: '16px', fontSize: tokens.fontSizeBase200 },
});

export function ShortcutsDialog({ open, bindings, onClose }: ShortcutsDialogProps) {
  const styles = useStyles();
  const groups = useMemo(() => shortcutGroups(bindings), [bindings]);
  const mac = isMacPlatform();

  return (
    <Dialog open={open} modalType="modal" onOpenChange={(_, data) => !data.open && onClose()}>
      <DialogSurface className={styles.surface} data-dialog="shortcuts">
        <DialogBody>
          <DialogTitle action={<CloseAction />}>Keyboard shortcuts</DialogTitle>
          <DialogContent>
            <div className={styles.columns}>
              {groups.map((group) => (
                <section key={group.title} data-shortcut-group={group.title}>
                  <div className={styles.title}>{group.title}</div>
                  <div className={styles.rows}>
                    {group.rows.map((row, i) => (
                      <Fragment key={i}>
                        <span className={styles.keys} data-shortcut-keys="">
                          {row.keys.map((combo, k) => (
                            <Fragment key={combo}>
                              {k > 0 && <span className={styles.muted}>/</span>}
                              <kbd className={styles.cap}>{formatShortcut(combo)}</kbd>
                            </Fragment>
                          ))}
                        </span>
                        <span className={styles.muted}>{row.description}</span>
                      </Fragment>
                    ))}
                  </div>
                </section>
              ))}
            </div>
            <div className={styles.note}>
              Single-letter keys work whenever you’re not typing in a field.
              {mac && ' ⌘ = Command, ⇧ = Shift, ⌥ = Option.'}
            </div>
          </DialogContent>
        </DialogBody>
      </DialogSurface>
    </Dialog>
  );
}
