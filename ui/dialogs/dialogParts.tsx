// Pieces the small dialogs share: the title bar's close button and the label/value rows.
import { Button, DialogTrigger, makeStyles, tokens } from '@fluentui/react-components';
import { Dismiss24Regular } from '@fluentui/react-icons';
import type { ReactNode } from 'react';

/** The icon-only close button of a dialog's title bar; closing goes through the dialog's `onOpenChange`. */
export function CloseAction() {
  return (
    <DialogTrigger action="close" disableButtonEnhancement>
      <Button appearance="subtle" aria-label="Close" icon={<Dismiss24Regular />} />
    </DialogTrigger>
  );
}

const useStyles = makeStyles({
  caption: {
    textTransform: 'uppercase',
    fontSize: tokens.fontSizeBase100,
    fontWeight: tokens.fontWeightSemibold,
    letterSpacing: '0.04em',
    color: tokens.colorNeutralForeground3,
    margin: '10px 0 6px',
  },
  row: { display: 'grid', gridTemplateColumns: '130px 1fr', columnGap: '8px', padding: '3px 0', alignItems: 'baseline' },
  label: { color: tokens.colorNeutralForeground3 },
  value: { overflowWrap: 'anywhere', minWidth: 0, display: 'flex', alignItems: 'center', gap: '4px', flexWrap: 'wrap' },
  mono: { fontFamily: tokens.fontFamilyMonospace, fontSize: tokens.fontSizeBase200, overflowWrap: 'anywhere' },
});

export function GroupCaption({ children }: { children: ReactNode }) {
  return <div className={useStyles().caption}>{children}</div>;
}

export function InfoRow({ label, children }: { label: string; children: ReactNode }) {
  const styles = useStyles();
  return (
    <div className={styles.row} data-info-row={label}>
      <span className={styles.label}>{label}</span>
      <span className={styles.value}>{children}</span>
    </div>
  );
}

export function Mono({ children }: { children: ReactNode }) {
  return <span className={useStyles().mono}>{children}</span>;
}
