import { useRef, type KeyboardEvent } from 'react';
import {
  Button,
  Caption1,
  Input,
  makeStyles,
  mergeClasses,
  shorthands,
  Spinner,
  Toolbar,
  ToolbarButton,
  ToolbarToggleButton,
  Tooltip,
  tokens,
  useRestoreFocusTarget,
} from '@fluentui/react-components';
import {
  AddRegular,
  ArrowCircleUpRegular,
  ArrowExportRegular,
  DeleteRegular,
  DismissRegular,
  PanelRightContractRegular,
  PanelRightExpandRegular,
  RenameRegular,
  SearchRegular,
  SettingsRegular,
} from '@fluentui/react-icons';
import { useShallow } from 'zustand/react/shallow';
import { useCreditsStore } from '../foundation/creditsStore';
import { isMacPlatform } from '../foundation/environment';
import { formatShortcut } from '../foundation/keyBindings';
import { useUpdaterStore } from '../dialogs/updaterStore';
import { useFileStore } from '../pipeline';
import { AppMenu } from './AppMenu';
import type { Derived } from './derivedValues';
import { MaybeTooltip } from './MaybeTooltip';
import { useToolbarFit } from './toolbarFit';
import * as text from './toolbarTexts';

const FILTER_MIN_WIDTH = 120;

/** The levels at which groups of items show only their icons; see useToolbarFit. */
const ICONS_ONLY = { common: 1, commands: 2, rest: 3 } as const;

const useStyles = makeStyles({
  toolbar: {
    flexShrink: 0,
    display: 'flex',
    alignItems: 'center',
    gap: '10px',
    padding: '8px 14px',
    // Items keep their one-line labels; the spacer, then the filter give way instead.
    '& > :not([data-gives-way])': { flexShrink: 0 },
    overflow: 'hidden',
    '& button': { whiteSpace: 'nowrap' },
  },
  spacer: { flex: 1, minWidth: 0, display: 'flex', justifyContent: 'flex-end' },
  // The filter's least width is the spacer's, so the filter is never drawn over an item.
  spacerWithFilter: { minWidth: `${FILTER_MIN_WIDTH}px` },
  // In a narrow window the filter gives up width before the items give up their labels.
  filter: { width: '220px', minWidth: `${FILTER_MIN_WIDTH}px`, flexShrink: 1 },
  muted: { color: tokens.colorNeutralForeground3, whiteSpace: 'nowrap' },
  counts: { color: tokens.colorNeutralForeground3, whiteSpace: 'nowrap', paddingLeft: '4px', fontSize: tokens.fontSizeBase200 },
  credits: { fontWeight: tokens.fontWeightSemibold, whiteSpace: 'nowrap' },
  creditsOut: { color: tokens.colorPaletteRedForeground1 },
  creditsLow: { color: tokens.colorPaletteDarkOrangeForeground1 },
  automation: {
    backgroundColor: tokens.colorBrandBackground2,
    color: tokens.colorBrandForeground2,
    ...shorthands.borderColor('transparent'),
    ':hover': { backgroundColor: tokens.colorBrandBackground2Hover, color: tokens.colorBrandForeground2, ...shorthands.borderColor('transparent') },
    ':hover:active': { backgroundColor: tokens.colorBrandBackground2Pressed, color: tokens.colorBrandForeground2, ...shorthands.borderColor('transparent') },
  },
  install: { color: tokens.colorBrandForeground1 },
  keyCap: {
    marginLeft: '6px',
    padding: '0 4px',
    borderRadius: tokens.borderRadiusSmall,
    border: `1px solid ${tokens.colorNeutralStroke1}`,
    fontSize: tokens.fontSizeBase100,
  },
  off: {
    color: tokens.colorPaletteDarkOrangeForeground1,
    backgroundColor: tokens.colorPaletteDarkOrangeBackground1,
    borderRadius: tokens.borderRadiusSmall,
    fontWeight: tokens.fontWeightSemibold,
    padding: '2px 6px',
    whiteSpace: 'nowrap',
  },
});

export interface ToolbarActions {
  addFiles(): void;
  removeTargets(): void;
  openSettings(tab: 'format' | 'automation'): void;
  exportTargets(): void;
  renameSelection(): void;
  setFilter(text: string): void;
  installUpdate(): void;
  toggleRulesRail(): void;
  openAccount(): void;
  openUsage(): void;
  openWhatsNew(): void;
  checkUpdates(): void;
  openShortcuts(): void;
}

export interface WorkspaceToolbarProps {
  derived: Derived;
  checked: number;
  viewedMissing: boolean;
  filterQuery: string;
  rulesRailOpen: boolean;
  outOfCredits: boolean;
  unseen: boolean;
  hasRelease: boolean;
  actions: ToolbarActions;
}

// Inside the filter field the caret keys belong to the field, not to the toolbar's arrow
// movement between items; Escape empties the field and goes no further.
function filterKeys(event: KeyboardEvent<HTMLInputElement>, clear: () => void) {
  if (['ArrowLeft', 'ArrowRight', 'Home', 'End'].includes(event.key)) event.stopPropagation();
  if (event.key === 'Escape') {
    event.stopPropagation();
    clear();
  }
}

export function WorkspaceToolbar(props: WorkspaceToolbarProps) {
  const { derived, checked, viewedMissing, filterQuery, rulesRailOpen, outOfCredits, actions } = props;
  const styles = useStyles();
  const s = useFileStore(
    useShallow((st) => ({
      total: st.files.length,
      autoRename: st.autoRename,
      autoExport: st.autoExport,
      autoAccept: st.autoAccept,
      isRenaming: st.isRenaming,
      isExporting: st.isExporting,
      outputDirectory: st.outputDirectory,
    })),
  );
  const credits = useCreditsStore(useShallow((c) => ({ balance: c.balance, low: c.low })));
  const updater = useUpdaterStore(useShallow((u) => ({ updateReady: u.updateReady, isInstalling: u.isInstalling })));
  const hasFiles = s.total > 0;
  const viewing = derived.viewedFile !== null;
  const automation = text.automationLabel(s.autoRename, s.autoExport);
  const creditLine = credits.low && credits.balance !== null ? text.creditsCaption(credits.balance) : null;
  const removeKey = isMacPlatform() ? formatShortcut('Backspace') : 'Del';
  // The dialogs these buttons open are controlled, so they have no trigger to give the focus back to.
  const restoreFocus = useRestoreFocusTarget();

  const removeText = text.removeLabel(checked);
  const exportText = text.exportLabel(checked, s.total);
  const renameText = text.renameLabel(checked, s.total);
  const countText = hasFiles ? text.fileCount(derived.visibleIds.length, s.total) : '';
  const installText = updater.isInstalling ? 'Installing…' : 'Install update';
  const barRef = useRef<HTMLDivElement | null>(null);
  const spacerRef = useRef<HTMLDivElement | null>(null);
  // Everything that changes the items' widths.
  const shown = [
    checked > 0 || viewing ? removeText : '',
    automation,
    s.autoAccept && s.autoExport && hasFiles ? text.reviewCountsText(derived.reviewCounts) : '',
    hasFiles && !s.autoExport ? exportText : '',
    hasFiles && !s.autoRename ? renameText : '',
    countText,
    creditLine?.text ?? '',
    updater.updateReady ? installText : '',
    hasFiles && derived.rulesOffBadge ? 'off' : '',
  ];
  const level = useToolbarFit(barRef, spacerRef, hasFiles ? FILTER_MIN_WIDTH : 0, shown.join('|'), ICONS_ONLY.rest);
  /** The label, or nothing once the group shows icons only; the name stays for assistive technology. */
  const label = (group: keyof typeof ICONS_ONLY, name: string) =>
    level >= ICONS_ONLY[group] ? { children: null, 'aria-label': name, tip: name } : { children: name, tip: '' };
  const add = label('common', 'Add Files');
  const settings = label('common', 'Settings');
  const rules = label('common', 'Data Rules');
  const exporting = label('commands', exportText);
  const renaming = label('commands', renameText);
  const removing = label('rest', removeText);
  const install = label('rest', installText);

  return (
    <Toolbar
      ref={barRef}
      aria-label="App toolbar"
      className={styles.toolbar}
      checkedValues={{ rules: rulesRailOpen ? ['open'] : [] }}
    >
      <AppMenu
        unseen={props.unseen}
        hasRelease={props.hasRelease}
        onAccount={actions.openAccount}
        onUsage={actions.openUsage}
        onWhatsNew={actions.openWhatsNew}
        onCheckUpdates={actions.checkUpdates}
        onShortcuts={actions.openShortcuts}
      />
      <MaybeTooltip text={add.tip}>
        <ToolbarButton
          appearance="subtle"
          icon={<AddRegular />}
          onClick={actions.addFiles}
          disabled={outOfCredits}
          aria-label={add['aria-label']}
        >
          {add.children}
        </ToolbarButton>
      </MaybeTooltip>
      {checked > 0 || viewing ? (
        <Tooltip
          relationship="description"
          positioning="below"
          content={
            <>
              Remove from list (not from disk)<span className={styles.keyCap}>{removeKey}</span>
            </>
          }
        >
          <ToolbarButton
            appearance="subtle"
            icon={<DeleteRegular />}
            onClick={actions.removeTargets}
            aria-label={removing['aria-label']}
          >
            {removing.children}
          </ToolbarButton>
        </Tooltip>
      ) : null}
      <MaybeTooltip text={settings.tip}>
        <ToolbarButton
          appearance="subtle"
          icon={<SettingsRegular />}
          onClick={() => actions.openSettings('format')}
          aria-label={settings['aria-label']}
          {...restoreFocus}
        >
          {settings.children}
        </ToolbarButton>
      </MaybeTooltip>
      {automation ? (
        <Button
          appearance="secondary"
          className={styles.automation}
          onClick={() => actions.openSettings('automation')}
          {...restoreFocus}
        >
          {automation}
        </Button>
      ) : null}
      {s.autoAccept && s.autoExport && hasFiles ? (
        <Tooltip content="Accepted automatically · awaiting your review" relationship="description" positioning="below">
          <span className={styles.counts}>{text.reviewCountsText(derived.reviewCounts)}</span>
        </Tooltip>
      ) : null}
      {hasFiles && !s.autoExport ? (
        <MaybeTooltip text={text.exportTooltip(derived.exportWouldChange, s.outputDirectory) || exporting.tip}>
          <Button
            appearance={derived.exportWouldChange ? 'primary' : 'secondary'}
            icon={s.isExporting ? <Spinner size="tiny" /> : <ArrowExportRegular />}
            disabled={s.isExporting || !derived.anyExportable}
            onClick={actions.exportTargets}
            aria-label={exporting['aria-label']}
          >
            {exporting.children}
          </Button>
        </MaybeTooltip>
      ) : null}
      {hasFiles && !s.autoRename ? (
        <MaybeTooltip text={text.renameTooltip(checked, viewedMissing) || renaming.tip}>
          <Button
            appearance={derived.renameWouldChange ? 'primary' : 'secondary'}
            icon={s.isRenaming ? <Spinner size="tiny" /> : <RenameRegular />}
            disabledFocusable={text.renameDisabled(s.isRenaming, checked, viewing, viewedMissing)}
            onClick={actions.renameSelection}
            aria-label={renaming['aria-label']}
          >
            {renaming.children}
          </Button>
        </MaybeTooltip>
      ) : null}
      <div className={mergeClasses(styles.spacer, hasFiles && styles.spacerWithFilter)} data-gives-way="" ref={spacerRef}>
        {hasFiles ? (
          <Input
            className={styles.filter}
            size="small"
            appearance="filled-darker"
            placeholder="Filter…"
            aria-label="Filter files"
            value={filterQuery}
            onChange={(_, data) => actions.setFilter(data.value)}
            onKeyDown={(e) => filterKeys(e, () => actions.setFilter(''))}
            contentBefore={<SearchRegular />}
            contentAfter={
              filterQuery ? (
                <Button
                  size="small"
                  appearance="transparent"
                  icon={<DismissRegular />}
                  aria-label="Clear filter"
                  onClick={() => actions.setFilter('')}
                />
              ) : undefined
            }
          />
        ) : null}
      </div>
      {hasFiles ? <Caption1 className={styles.muted}>{countText}</Caption1> : null}
      {creditLine ? (
        <Tooltip content="1 credit per file" relationship="description" positioning="below">
          <Caption1 className={mergeClasses(styles.credits, creditLine.out ? styles.creditsOut : styles.creditsLow)}>
            {creditLine.text}
          </Caption1>
        </Tooltip>
      ) : null}
      {updater.updateReady ? (
        <Tooltip content={text.installTooltip(updater.updateReady)} relationship="description" positioning="below">
          <ToolbarButton
            appearance="subtle"
            className={styles.install}
            icon={<ArrowCircleUpRegular />}
            disabled={updater.isInstalling}
            onClick={actions.installUpdate}
            aria-label={install['aria-label']}
          >
            {install.children}
          </ToolbarButton>
        </Tooltip>
      ) : null}
      {hasFiles ? (
        <MaybeTooltip text={rules.tip}>
          <ToolbarToggleButton
            appearance="subtle"
            name="rules"
            value="open"
            icon={rulesRailOpen ? <PanelRightContractRegular /> : <PanelRightExpandRegular />}
            onClick={actions.toggleRulesRail}
            aria-label={rules['aria-label']}
          >
            {rules.children}
          </ToolbarToggleButton>
        </MaybeTooltip>
      ) : null}
      {hasFiles && derived.rulesOffBadge ? (
        <Tooltip
          content="Rules are set up but turned off — the table is showing raw extracted values."
          relationship="description"
          positioning="below"
        >
          <span className={styles.off}>Off</span>
        </Tooltip>
      ) : null}
    </Toolbar>
  );
}
