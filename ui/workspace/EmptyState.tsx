import type { ReactNode } from 'react';
import { Button, Link, makeStyles, mergeClasses, Text, tokens, useRestoreFocusTarget } from '@fluentui/react-components';
import { AddRegular } from '@fluentui/react-icons';
import { useShallow } from 'zustand/react/shallow';
import { LOGO_URL } from '../foundation/appInfo';
import { useFileStore } from '../pipeline';
import { CARD } from './cardStyle';
import { DropOverlay } from './DropOverlay';
import { outputFolderRow } from './toolbarTexts';
import type { SettingsTab } from './workspaceState';

const useStyles = makeStyles({
  card: {
    ...CARD,
    position: 'relative',
    flex: 1,
    minHeight: 0,
    margin: '0 10px 10px',
    display: 'flex',
    flexDirection: 'column',
    alignItems: 'center',
    justifyContent: 'center',
    gap: '10px',
    color: tokens.colorNeutralForeground3,
  },
  logo: { width: '96px', height: '96px' },
  heading: { fontSize: tokens.fontSizeBase500, fontWeight: tokens.fontWeightRegular },
  pulled: { marginTop: '-7px' },
  add: { marginTop: '10px' },
  snapshot: {
    marginTop: '18px',
    width: '460px',
    maxWidth: '90%',
    boxSizing: 'border-box',
    padding: '10px 16px',
    border: `1px solid ${tokens.colorNeutralStroke2}`,
    borderRadius: tokens.borderRadiusMedium,
    backgroundColor: tokens.colorNeutralBackground2,
  },
  row: { display: 'flex', alignItems: 'center', gap: '10px', minHeight: '30px' },
  label: { width: '120px', flexShrink: 0, textAlign: 'left', color: tokens.colorNeutralForeground3 },
  value: {
    flex: 1,
    minWidth: 0,
    overflow: 'hidden',
    textOverflow: 'ellipsis',
    whiteSpace: 'nowrap',
    color: tokens.colorNeutralForeground1,
  },
  mono: { fontFamily: 'ui-monospace, monospace' },
  on: { color: tokens.colorBrandForeground1, fontWeight: tokens.fontWeightBold },
});

const SAMPLE_FIELDS = { sheet_number: 'A101', sheet_title: 'FLOOR PLAN' };

export interface EmptyStateProps {
  outOfCredits: boolean;
  dropOverlay: boolean;
  onAddFiles(): void;
  onOpenSettings(tab: SettingsTab): void;
}

/** The face of the workspace while the list is empty. */
export function EmptyState({ outOfCredits, dropOverlay, onAddFiles, onOpenSettings }: EmptyStateProps) {
  const styles = useStyles();
  // The settings dialog is controlled: it has no trigger of its own to give the focus back to.
  const restoreFocus = useRestoreFocusTarget();
  const s = useFileStore(
    useShallow((st) => ({
      sample: st.getRenderedFilename(0, SAMPLE_FIELDS, 'scan01.pdf'),
      outputDirectory: st.outputDirectory,
      autoRename: st.autoRename,
      autoExport: st.autoExport,
    })),
  );
  const folder = outputFolderRow(s.outputDirectory);
  const onOff = (on: boolean) => <span className={on ? styles.on : undefined}>{on ? 'On' : 'Off'}</span>;
  const rows: Array<{ label: string; value: ReactNode; mono?: boolean; link: string; tab: SettingsTab }> = [
    { label: 'Filename format', value: s.sample, mono: true, link: 'Edit', tab: 'format' },
    { label: 'Output folder', value: folder.value, link: folder.link, tab: 'output' },
    { label: 'Auto Rename', value: onOff(s.autoRename), link: 'Edit', tab: 'automation' },
    { label: 'Auto Export', value: onOff(s.autoExport), link: 'Edit', tab: 'automation' },
  ];

  return (
    <div className={styles.card} data-empty-state="">
      <img src={LOGO_URL} alt="" className={styles.logo} />
      <Text className={styles.heading}>Let's get started!</Text>
      <Text size={200}>Drop PDF drawings anywhere, or add them below.</Text>
      <Text size={200} className={styles.pulled}>
        Lunvar reads each sheet and fills in its name for you to review.
      </Text>
      <Button appearance="primary" icon={<AddRegular />} className={styles.add} onClick={onAddFiles} disabled={outOfCredits}>
        Add Files
      </Button>
      <div className={styles.snapshot} data-settings-snapshot="">
        {rows.map((row) => (
          <div className={styles.row} key={row.label}>
            <span className={styles.label}>{row.label}</span>
            <span className={mergeClasses(styles.value, row.mono && styles.mono)}>{row.value}</span>
            <Link {...restoreFocus} onClick={() => onOpenSettings(row.tab)}>{row.link}</Link>
          </div>
        ))}
      </div>
      <DropOverlay shown={dropOverlay} />
    </div>
  );
}
