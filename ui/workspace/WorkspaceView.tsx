// The one working screen: toolbar, banners, then the empty state or the split area with the
// files above and the preview below. It owns the interaction state and wires the stores, the
// host and the operations together; what it does lives in the modules it wires.
import { useCallback, useMemo, useRef, useState } from 'react';
import { mergeClasses } from '@fluentui/react-components';
import { useStore } from 'zustand';
import { useShallow } from 'zustand/react/shallow';
import { checkForUpdates, installUpdate } from '../dialogs/startUpdater';
import { UpdaterStore } from '../dialogs/updaterStore';

import { CreditsStore, creditsExhausted, useCreditsStore } from '../foundation/creditsStore';
import { isInShell } from '../foundation/environment';
import { chooseFilesToAdd } from '../foundation/fileIntake';
import { canRevealPath, openPathExternal, openWithSystem, pickOutputFolder, revealInFileManager } from '../foundation/hostBridge';
import { FileStore, useFileStore, type FileEntry } from '../pipeline';
import type { CapturePanelHandle } from '../preview/capturePanelHandle';
import type { PreviewPaneHandle } from '../preview/previewTypes';

import { api } from '../service/api';
import { markReleasesSeen, unseenReleases, useReleasesStore } from '../service/releases';

import { createDerivations, featureRelease, releaseToShow } from './derivedValues';
import { DropOverlay } from './DropOverlay';
import { EmptyState } from './EmptyState';

import { focusRow } from './focusRow';
import { shownTopHeight } from './splitLayout';
import { useFileDrops } from './useFileDrops';
import { useShownAfterPaint } from './shownAfterPaint';
import { useSplitDivider } from './useSplitDivider';
import { useStartUp } from './useStartUp';
import { useViewedMissing } from './viewedMissing';
import { useWorkspaceKeys } from './useWorkspaceKeys';
import { CapturePlace, DataRulesPanel, FileTable, PreviewPane } from './lazyParts';
import { WorkspaceBanners } from './WorkspaceBanners';
import { WorkspaceDialogs } from './WorkspaceDialogs';
import { WorkspaceMenus } from './WorkspaceMenus';
import { createWorkspaceOperations, type HostOps } from './workspaceOperations';
import { createWorkspaceState } from './workspaceState';
import { useNotify, WorkspaceToaster } from './WorkspaceToaster';
import { WorkspaceToolbar, type ToolbarActions } from './WorkspaceToolbar';
import { toPreviewDocument } from './toPreviewDocument';
import { useWorkspaceViewStyles } from './workspaceViewStyles';
import { logFailure } from './logFailure';

const host: HostOps = {
  chooseFilesToAdd,
  pickOutputFolder,
  openWithSystem,
  revealInFileManager,
  openPathExternal,
  canRevealPath,
  writeClipboard: (text) => navigator.clipboard.writeText(text),
  portalLink: () => api.portalLink(),
  isInShell,
};

export function WorkspaceView() {
  const styles = useWorkspaceViewStyles();
  const [view] = useState(createWorkspaceState);
  const [derive] = useState(createDerivations);
  const previewRef = useRef<PreviewPaneHandle | null>(null);
  const captureRef = useRef<CapturePanelHandle | null>(null);
  // Draws the capture panel at once while it waits for its frame (see below).
  const showPanelNow = useRef<() => void>(() => {});
  const capturePanel = useCallback(() => {
    // An action on the panel in the frame before it is drawn (C pressed right after a first
    // view) gets it drawn then, rather than being lost.
    if (!captureRef.current) showPanelNow.current();
    return captureRef.current;
  }, []);
  const tableRef = useRef<HTMLDivElement | null>(null);
  const notify = useNotify();

  const ops = useMemo(
    () =>
      createWorkspaceOperations({
        files: FileStore,
        credits: CreditsStore,
        view,
        notify,
        preview: () => previewRef.current,
        capture: capturePanel,
        host,
        updater: { getState: UpdaterStore.getState, checkForUpdates },
        markReleasesSeen,
        later: (ms, run) => void setTimeout(run, ms),
        nextFrame: (run) => void requestAnimationFrame(run),
        focusRow: (id) => {
          // The row may be gone by then (removed, filtered out, scrolled out of the virtual list).
          if (tableRef.current) focusRow(tableRef.current, id);
        },
      }),
    [view, notify],
  );

  const ui = useStore(
    view,
    useShallow((s) => ({
      selection: s.selection,
      viewedMissing: s.viewedMissing,
      filterQuery: s.filterQuery,
      dropOverlay: s.dropOverlay,
      rulesRailOpen: s.rulesRailOpen,
      topHeight: s.topHeight,
      rowMenu: s.rowMenu,
      viewerMenu: s.viewerMenu,
      captureArmed: s.captureArmed,
    })),
  );
  const fs = useFileStore(
    useShallow((s) => ({
      files: s.files,
      filenameTemplate: s.filenameTemplate,
      prefixWidth: s.prefixWidth,
      prefixStart: s.prefixStart,
      dataRules: s.dataRules,
      draftRules: s.draftRules,
      workflowRename: s.workflowRename,
      workflowExport: s.workflowExport,
      isRenaming: s.isRenaming,
      isExporting: s.isExporting,
      autoRename: s.autoRename,
      autoExport: s.autoExport,
    })),
  );
  const derived = derive({ ...fs, selection: ui.selection, filterQuery: ui.filterQuery });
  const outOfCredits = useCreditsStore(creditsExhausted);
  const { releases, lastSeen } = useReleasesStore(useShallow((s) => ({ releases: s.releases, lastSeen: s.lastSeen })));
  const unseen = useMemo(() => unseenReleases(releases, lastSeen), [releases, lastSeen]);
  const hasFiles = fs.files.length > 0;
  // The first files replace the empty state once the table has drawn its rows: the table is
  // laid out beneath it in one task and draws its rows in the next, and nobody sees it empty.
  const [tableDrawn, setTableDrawn] = useState(false);
  if (!hasFiles && tableDrawn) setTableDrawn(false);
  const onRowsDrawn = useCallback(() => setTableDrawn(true), []);
  const emptyShown = !hasFiles || !tableDrawn;

  useStartUp(view, { rename: ops.showAutoRenameFailure, export: ops.showAutoExportFailure });
  useFileDrops(view, ops.addDroppedFiles);
  const reportMissing = useCallback(
    (missing: boolean) => {
      if (view.getState().viewedMissing !== missing) view.setState({ viewedMissing: missing });
    },
    [view],
  );
  useViewedMissing(derived.viewedFile?.local_path ?? null, reportMissing);
  const split = useSplitDivider(view, ops.setDraggedHeight, hasFiles);

  const actions: ToolbarActions = useMemo(
    () => ({
      addFiles: () => void ops.addFilesFromDialog(),
      removeTargets: () => void ops.removeTargets().catch(logFailure('Remove error:')),
      openSettings: (tab) => view.setState({ settingsTab: tab }),
      exportTargets: () => void ops.exportTargets(),
      renameSelection: () => void ops.renameTargets('selection'),
      setFilter: (filterQuery) => view.setState({ filterQuery }),
      installUpdate: () => void installUpdate(),
      toggleRulesRail: () => (view.getState().rulesRailOpen ? ops.closeRulesRail() : ops.openRulesRail()),
      openAccount: () => view.setState({ accountOpen: true }),
      openUsage: () => void ops.openUsagePage(),
      openWhatsNew: ops.openWhatsNew,
      checkUpdates: () => void ops.checkUpdatesNow(),
      openShortcuts: () => view.setState({ shortcutsOpen: true }),
    }),
    [ops, view],
  );
  const tableActions = useMemo(
    () => ({
      onFileSelected: (file: FileEntry) => ops.viewFile(file.id),
      onRetry: (id: string) => void ops.retryFile(id),
      onFilesReordered: (ids: string[]) => void FileStore.getState().reorderFiles(ids).catch(logFailure('[reorder]')),
      onClearFilter: () => view.setState({ filterQuery: '' }),
    }),
    [ops, view],
  );
  const bindings = useWorkspaceKeys({
    view,
    visibleIds: derived.visibleIds,
    actions: {
      acceptAndNext: () => void ops.acceptAndNext(),
      moveReview: ops.moveReview,
      clearAllFields: () => void ops.clearAllFields(),
      renameTargets: (mode) => void ops.renameTargets(mode),
      addFilesFromDialog: actions.addFiles,
      toggleAllChecked: ops.toggleAllChecked,
      openShortcuts: actions.openShortcuts,
      viewFile: ops.viewFile,
      removeTargets: actions.removeTargets,
      clearChecks: ops.clearChecks,
      closeViewedFile: ops.closeViewedFile,
    },
    preview: previewRef,
    capture: capturePanel,
  });

  const viewedFile = derived.viewedFile;
  // The row marked viewed and the viewer answer the key first; the panel, the costliest part of
  // a first viewing, comes in the next frame into the place kept for it.
  const [panelShown, showPanel] = useShownAfterPaint(viewedFile !== null);
  showPanelNow.current = showPanel;
  const previewDocument = useMemo(
    () => (viewedFile ? toPreviewDocument(viewedFile) : null),
    // Rebuilt only when a field the preview reads changes, so the pane is not redrawn on every update.
    [viewedFile?.id, viewedFile?.document_id, viewedFile?.filename, viewedFile?.status, viewedFile?.local_path, viewedFile?.rotation],
  );
  const naming = { filenameTemplate: fs.filenameTemplate, prefixWidth: fs.prefixWidth, prefixStart: fs.prefixStart };
  const checkedCount = ui.selection.checkedIds.size;

  return (
    <div className={styles.root} data-workspace="">
      <WorkspaceToolbar
        derived={derived}
        checked={checkedCount}
        viewedMissing={ui.viewedMissing}
        filterQuery={ui.filterQuery}
        rulesRailOpen={ui.rulesRailOpen}
        outOfCredits={outOfCredits}
        unseen={unseen.length > 0}
        hasRelease={releaseToShow(unseen, releases) !== null}
        actions={actions}
      />
      <WorkspaceBanners
        outOfCredits={outOfCredits}
        featureRelease={featureRelease(unseen)}
        onSeeWhatsNew={ops.openWhatsNew}
        onDismissRelease={() => void markReleasesSeen().catch(logFailure('[whats-new]'))}
      />
      <div className={styles.region}>
        {hasFiles ? (
          <div className={mergeClasses(styles.splitArea, emptyShown && styles.covered)} ref={split.splitRef}>
            <div className={styles.top} style={{ height: shownTopHeight(ui.topHeight, split.splitHeight) }} data-top-area="">
              <div className={styles.tableWrap} ref={tableRef}>
                <FileTable
                  files={fs.files}
                  selectedFileId={ui.selection.selectedFileId}
                  checkedIds={ui.selection.checkedIds}
                  filterQuery={ui.filterQuery}
                  filenameTemplate={fs.filenameTemplate}
                  prefixWidth={fs.prefixWidth}
                  prefixStart={fs.prefixStart}
                  workflowRename={fs.workflowRename}
                  workflowExport={fs.workflowExport}
                  syncBusy={fs.isRenaming || fs.isExporting}
                  rulesEnabled={derived.activeRules.enabled}
                  rulesRailOpen={ui.rulesRailOpen}
                  onFileSelected={tableActions.onFileSelected}
                  onToggleChecked={ops.toggleChecked}
                  onToggleAll={ops.toggleAllChecked}
                  onFilesReordered={tableActions.onFilesReordered}
                  onRetry={tableActions.onRetry}
                  onClearFilter={tableActions.onClearFilter}
                  onRowContextMenu={ops.openRowMenu}
                  onRowsDrawn={onRowsDrawn}
                />
                <DropOverlay shown={ui.dropOverlay} />
              </div>
              {ui.rulesRailOpen ? (
                <div className={styles.rail} data-rules-rail="">
                  <DataRulesPanel onClose={ops.closeRulesRail} onGrow={(extra) => ops.growTopArea(extra, split.limitNow())} />
                </div>
              ) : null}
            </div>
            <div className={styles.divider} onPointerDown={split.startDividerDrag} data-divider="">
              <div className={styles.grip} data-grip="" />
            </div>
            <div className={styles.bottom}>
              <div className={styles.viewerWrap} data-preview-place="">
                <PreviewPane
                  ref={previewRef}
                  document={previewDocument}
                  captureActive={ui.captureArmed}
                  onLineClick={ops.onLineClick}
                  onError={ops.showPreviewError}
                  onRotationChange={ops.onRotationChange}
                  onContextMenu={ops.openViewerMenu}
                />
              </div>
              {viewedFile ? (
                <div className={styles.sidebar} data-capture-place="">
                  {panelShown ? (
                    <CapturePlace
                      ref={captureRef}
                      file={viewedFile}
                      filenamePreview={derived.filenamePreview}
                      hasNext={derived.hasNext}
                      activeRules={derived.activeRules}
                      ops={ops}
                      view={view}
                    />
                  ) : null}
                </div>
              ) : null}
            </div>
          </div>
        ) : null}
        {emptyShown ? (
          <div className={styles.cover}>
            <EmptyState
              outOfCredits={outOfCredits}
              dropOverlay={ui.dropOverlay}
              onAddFiles={actions.addFiles}
              onOpenSettings={actions.openSettings}
            />
          </div>
        ) : null}
      </div>
      <WorkspaceMenus
        ops={ops}
        preview={previewRef}
        rowMenu={ui.rowMenu}
        viewerMenu={ui.viewerMenu}
        files={fs.files}
        naming={naming}
        viewedFile={viewedFile}
        checkedCount={checkedCount}
        viewedMissing={ui.viewedMissing}
        anyExportable={derived.anyExportable}
        autoRename={fs.autoRename}
        autoExport={fs.autoExport}
        isRenaming={fs.isRenaming}
        isExporting={fs.isExporting}
      />
      <WorkspaceToaster />
      <WorkspaceDialogs view={view} viewedFile={viewedFile} bindings={bindings} release={releaseToShow(unseen, releases)} />
    </div>
  );
}
