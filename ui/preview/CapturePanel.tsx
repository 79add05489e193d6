// The viewed file's fields beside the preview: typed, or captured by clicking text lines on
// the drawing. The panel edits its own copy and commits it through the workspace, each edit
// to the file it was made in.
import { Button, Field, Input, mergeClasses, Textarea, Tooltip, useRestoreFocusTarget } from '@fluentui/react-components';
import {
  ArrowResetRegular,
  CheckmarkCircleFilled,
  CheckmarkRegular,
  ChevronRightRegular,
  FlagRegular,
  InfoRegular,
  PinFilled,
  PinRegular,
  SparkleFilled,
  TargetRegular,
} from '@fluentui/react-icons';
import { forwardRef, Fragment, memo, useCallback, useEffect, useImperativeHandle, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { formatShortcut } from '../foundation/keyBindings';
import type { SheetFields } from '../naming';
import type { OcrLine } from '../service/wireRecords';
import { EditableFields, type EditableField } from '../store/sessionFiles';
import type { CapturePanelHandle } from './capturePanelHandle';
import {
  copyOfMetadata,
  firstFieldToFill,
  followStored,
  isBlank,
  neighbourField,
  placeholderFor,
  validationState,
  withCapturedLine,
  type ArmedCapture,
  type LocalValues,
} from './captureFields';
import { useCapturePanelStyles } from './capturePanelStyles';
import { createPendingEdits, type PendingEdits } from './pendingEdits';

export const COMMIT_DELAY_MS = 400;
export const AUTO_FOCUS_DELAY_MS = 30;

export interface CapturePanelProps {
  fileId: string;
  filename: string;
  metadata: SheetFields;
  autoFields: readonly string[];
  pinnedFields: readonly string[];
  ruledFields: readonly string[];
  onTogglePin: (key: string) => void;
  filenamePreview: string;
  hasNext: boolean;
  /** Stores a field of the given file; an empty value clears it. */
  onFieldChanged: (fileId: string, key: string, value: string) => Promise<void> | void;
  onAdvance: (direction: 'next' | 'prev') => void;
  onClearAll: () => void;
  onConfirm: () => void;
  onArmedChange: (key: string | null) => void;
  captureReady: boolean;
  onShowInfo?: () => void;
  onShowReport?: () => void;
}

/** A file name that may break after its separators as well as at its spaces. */
function BreakableName({ name }: { name: string }) {
  const parts = name.split(/(?<=[_.])/);
  return (
    <>
      {parts.map((part, i) => (
        <Fragment key={i}>
          {i > 0 && <wbr />}
          {part}
        </Fragment>
      ))}
    </>
  );
}

function KeyHint({ combination }: { combination: string }) {
  return <kbd>{formatShortcut(combination)}</kbd>;
}

interface FieldHandlers {
  type(key: string, value: string): void;
  focus(key: string): void;
  keyDown(field: EditableField, event: React.KeyboardEvent): void;
  target(key: string, isArmed: boolean): void;
  pin(key: string): void;
  element(key: string, el: HTMLInputElement | HTMLTextAreaElement | null): void;
}

interface FieldRowProps {
  field: EditableField;
  value: string;
  state: 'warning' | 'success' | 'none';
  placeholder: string;
  isArmed: boolean;
  pinned: boolean;
  showPin: boolean;
  captureReady: boolean;
  handlers: FieldHandlers;
}

const FieldRow = memo(function FieldRow(props: FieldRowProps) {
  const { field, value, state, placeholder, isArmed, pinned, showPin, captureReady, handlers } = props;
  const styles = useCapturePanelStyles();
  const setEl = useCallback(
    (el: HTMLInputElement | HTMLTextAreaElement | null) => handlers.element(field.key, el),
    [handlers, field.key],
  );
  const common = {
    value,
    placeholder,
    onFocus: () => handlers.focus(field.key),
    onKeyDown: (event: React.KeyboardEvent) => handlers.keyDown(field, event),
    className: styles.box,
  };
  return (
    <div className={styles.field} data-field={field.key}>
      <Field label={field.label} validationState={state}>
        <div className={mergeClasses(styles.boxWrap, isArmed && styles.armedBox)}>
          {field.multiline ? (
            <Textarea
              {...common}
              ref={setEl}
              resize="vertical"
              textarea={{ className: styles.multiInput }}
              onChange={(_, data) => handlers.type(field.key, data.value)}
            />
          ) : (
            <Input
              {...common}
              ref={setEl}
              appearance="outline"
              input={{ className: styles.singleInput }}
              onChange={(_, data) => handlers.type(field.key, data.value)}
            />
          )}
          {/* On one line beside the button, level with its own box: above or below it the hint
              covered a field label, and centred on a button at the window's edge it was cut off. */}
          <Tooltip
            content={{
              children: isArmed ? 'Click text on the drawing (Esc to cancel)' : 'Capture from drawing',
              className: styles.targetTip,
            }}
            relationship="description"
            positioning={{ position: 'before', align: 'center' }}
            withArrow
          >
            <Button
              appearance="transparent"
              className={mergeClasses(styles.target, isArmed && styles.targetArmed)}
              icon={<TargetRegular />}
              aria-label={`Capture ${field.label} from drawing`}
              aria-pressed={isArmed}
              disabled={!captureReady}
              onClick={() => handlers.target(field.key, isArmed)}
            />
          </Tooltip>
        </div>
      </Field>
      <div className={styles.marks}>
        {showPin ? (
          <Tooltip
            content={
              pinned
                ? 'Pinned — Data Rules skip this field. Click to unpin.'
                : 'A Data Rule is rewriting this value. Pin it to keep exactly what’s here.'
            }
            relationship="label"
          >
            <Button
              appearance="transparent"
              size="small"
              className={mergeClasses(styles.pinButton, pinned && styles.pinned)}
              icon={pinned ? <PinFilled /> : <PinRegular />}
              aria-pressed={pinned}
              data-pin={field.key}
              onClick={() => handlers.pin(field.key)}
            />
          </Tooltip>
        ) : null}
        {showPin && state !== 'none' ? <div className={styles.markDivider} /> : null}
        {state === 'warning' ? (
          <Tooltip content="Auto-extracted" relationship="label">
            <span className={styles.auto} data-mark="auto" tabIndex={-1}>
              <SparkleFilled />
            </span>
          </Tooltip>
        ) : state === 'success' ? (
          <Tooltip content="Confirmed" relationship="label">
            <span className={styles.confirmed} data-mark="confirmed" tabIndex={-1}>
              <CheckmarkCircleFilled />
            </span>
          </Tooltip>
        ) : null}
      </div>
    </div>
  );
});

interface PanelActionsProps {
  anyValue: boolean;
  accept: boolean;
  hasNext: boolean;
  onShowInfo?: () => void;
  onShowReport?: () => void;
  onClearAll: () => void;
  onConfirm: () => void;
  onAdvance: (direction: 'next' | 'prev') => void;
}

const PanelActions = memo(function PanelActions(props: PanelActionsProps) {
  const { anyValue, accept, hasNext, onShowInfo, onShowReport, onClearAll, onConfirm, onAdvance } = props;
  const styles = useCapturePanelStyles();
  // File info and report are controlled dialogs: closing one returns the focus to its button.
  const restoreFocus = useRestoreFocusTarget();
  return (
    <div className={styles.actions}>
      {onShowInfo ? (
        <Tooltip content="File info" relationship="description">
          <Button appearance="subtle" icon={<InfoRegular />} aria-label="File info" onClick={onShowInfo} {...restoreFocus} />
        </Tooltip>
      ) : null}
      {onShowReport ? (
        <Tooltip content="Report a problem with this sheet" relationship="description">
          <Button appearance="subtle" icon={<FlagRegular />} aria-label="Report this file" onClick={onShowReport} {...restoreFocus} />
        </Tooltip>
      ) : null}
      {onShowInfo || onShowReport ? <div className={styles.actionDivider} /> : null}
      <Tooltip
        content={
          <>
            Clear fields <KeyHint combination="Mod+Backspace" />
          </>
        }
        relationship="description"
      >
        <Button
          appearance="subtle"
          icon={<ArrowResetRegular />}
          aria-label="Clear fields"
          disabled={!anyValue}
          onClick={onClearAll}
        />
      </Tooltip>
      <div className={styles.flex} />
      {accept ? (
        <Tooltip
          content={
            <>
              Accept &amp; next <KeyHint combination="Mod+Enter" />
            </>
          }
          relationship="description"
        >
          <Button appearance="primary" className={styles.mainAction} icon={<CheckmarkRegular />} onClick={onConfirm}>
            Accept <span className={styles.hint}>{formatShortcut('Mod+Enter')}</span>
          </Button>
        </Tooltip>
      ) : (
        <Tooltip
          content={
            <>
              Next file <KeyHint combination="Mod+Enter" />
            </>
          }
          relationship="description"
        >
          <Button
            appearance="secondary"
            className={styles.mainAction}
            icon={<ChevronRightRegular />}
            iconPosition="after"
            disabled={!hasNext}
            onClick={() => onAdvance('next')}
          >
            Next <span className={styles.hint}>{formatShortcut('Mod+Enter')}</span>
          </Button>
        </Tooltip>
      )}
    </div>
  );
});

export const CapturePanel = forwardRef<CapturePanelHandle, CapturePanelProps>(function CapturePanel(props, ref) {
  const styles = useCapturePanelStyles();
  const { fileId, metadata, autoFields, pinnedFields, ruledFields, captureReady, hasNext } = props;

  const [values, setValuesState] = useState<LocalValues>(() => copyOfMetadata(metadata));
  const [armed, setArmedState] = useState<ArmedCapture | null>(null);
  const [activeField, setActiveState] = useState<string | null>(null);

  // What handlers and timers read: always the latest.
  const propsRef = useRef(props);
  propsRef.current = props;
  const valuesRef = useRef(values);
  const armedRef = useRef<ArmedCapture | null>(null);
  const activeRef = useRef<string | null>(null);
  const rememberedRef = useRef<string | null>(null);
  const edits = useRef<PendingEdits | null>(null);
  if (!edits.current) {
    edits.current = createPendingEdits({
      clock: { setTimeout: (run, ms) => setTimeout(run, ms), clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>) },
      delayMs: COMMIT_DELAY_MS,
      commit: (targetId, key, value) => propsRef.current.onFieldChanged(targetId, key, value),
      // Logged, and settled either way: an accept waiting on commits must not be stopped by one.
      onError: (err) => console.error('Field commit failed:', err),
    });
  }
  const pending = edits.current;
  const focusTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  /** A field was focused since the file showed. */
  const userFocused = useRef(false);
  const fieldEls = useRef(new Map<string, HTMLInputElement | HTMLTextAreaElement>());
  const shownFile = useRef<string | null>(null);

  const setValues = (next: LocalValues) => {
    valuesRef.current = next;
    setValuesState(next);
  };
  const setValue = (key: string, value: string) => setValues({ ...valuesRef.current, [key]: value });
  const setArmed = (next: ArmedCapture | null) => {
    armedRef.current = next;
    setArmedState(next);
  };
  const setActive = (key: string | null) => {
    activeRef.current = key;
    setActiveState(key);
  };

  const commitEverything = () => pending.commitAll(valuesRef.current, propsRef.current.metadata);

  const focusedField = (): string | null => {
    const active = document.activeElement;
    for (const [key, el] of fieldEls.current) if (el === active) return key;
    return null;
  };

  const blurFields = () => {
    const key = focusedField();
    if (key !== null) fieldEls.current.get(key)?.blur();
  };

  const disarm = useCallback(() => {
    const current = armedRef.current;
    if (!current) return;
    if (!current.captured) setValue(current.key, current.original);
    setArmed(null);
    propsRef.current.onArmedChange(null);
  }, []);

  const arm = useCallback(
    (key: string, forFile?: string) => {
      if (forFile !== undefined && forFile !== propsRef.current.fileId) return;
      if (!propsRef.current.captureReady || armedRef.current?.key === key) return;
      disarm();
      blurFields();
      const original = valuesRef.current[key] ?? '';
      setArmed({ key, original, captured: false, fileId: propsRef.current.fileId });
      setValue(key, '');
      setActive(null);
      propsRef.current.onArmedChange(key);
    },
    [disarm],
  );

  const populateFromLine = useCallback(
    (line: OcrLine, onFile?: string) => {
      const current = armedRef.current;
      // A line of another file's page has no field here to go to.
      if (!current || (onFile !== undefined && onFile !== current.fileId)) return;
      const value = withCapturedLine(valuesRef.current[current.key] ?? '', line.content);
      const captured = { ...current, captured: true };
      setArmed(captured);
      setValue(current.key, value);
      // At once, and ahead of a typed edit of the field still waiting for its timer.
      pending.sendNow(current.key, value);
      const next = neighbourField(current.key, 1);
      if (next !== null) arm(next);
    },
    [arm],
  );

  const focusLater = (key: string) => {
    requestAnimationFrame(() => fieldEls.current.get(key)?.focus());
  };

  const restoreFieldFocus = useCallback(() => {
    const key = rememberedRef.current;
    if (key === null) return;
    setActive(key);
    requestAnimationFrame(() => {
      rememberedRef.current = null;
      // Focusing a field would end a capture armed meanwhile.
      if (!armedRef.current) fieldEls.current.get(key)?.focus();
    });
  }, []);

  useImperativeHandle(
    ref,
    () => ({
      populateFromLine,
      armField: arm,
      disarmCapture: disarm,
      restoreFieldFocus,
      prepareAdvance: () => {
        const key = focusedField();
        if (key === null) return;
        rememberedRef.current = key;
        commitEverything();
      },
      flushEdits: () => pending.flush(),
    }),
    [populateFromLine, arm, disarm, restoreFieldFocus],
  );

  // Following the file: the old file's edits are committed to it, an armed capture is
  // dropped unrestored (its emptied value was never committed), and the first field that
  // wants filling is focused shortly after, unless the user is in the file table.
  useLayoutEffect(() => {
    const first = shownFile.current === null;
    if (shownFile.current === fileId) return;
    shownFile.current = fileId;
    pending.show(fileId);
    if (focusTimer.current !== null) clearTimeout(focusTimer.current);
    focusTimer.current = null;
    if (armedRef.current) {
      setArmed(null);
      propsRef.current.onArmedChange(null);
    }
    if (!first) setValues(copyOfMetadata(metadata));
    if (rememberedRef.current !== null) return;
    const key = firstFieldToFill(metadata, autoFields);
    setActive(key);
    if (key === null) {
      blurFields();
      return;
    }
    userFocused.current = false;
    focusTimer.current = setTimeout(() => {
      focusTimer.current = null;
      // A field the user has gone to meanwhile keeps the focus, so no keystroke lands elsewhere;
      // so does an open context menu.
      if (userFocused.current || document.activeElement?.closest('[data-file-table], [role="menu"]')) return;
      // Focusing a field ends capture: one armed since the file showed stays armed.
      if (armedRef.current) return;
      fieldEls.current.get(key)?.focus();
    }, AUTO_FOCUS_DELAY_MS);
  }, [fileId]);

  // Following the stored values of the same file.
  const seenMetadata = useRef(metadata);
  useLayoutEffect(() => {
    if (seenMetadata.current === metadata) return;
    seenMetadata.current = metadata;
    // Waiting edits, and values on their way that an older copy must not replace.
    const keep = pending.held(metadata);
    const current = armedRef.current;
    if (current && current.fileId === fileId) keep.add(current.key);
    setValues(followStored(metadata, valuesRef.current, keep));
  }, [metadata]);

  useEffect(
    () => () => {
      // Nothing typed is lost when the panel goes away.
      pending.commitPending();
      if (focusTimer.current !== null) clearTimeout(focusTimer.current);
      if (armedRef.current) {
        armedRef.current = null;
        propsRef.current.onArmedChange(null);
      }
    },
    [],
  );

  const onType = (key: string, value: string) => {
    setValue(key, value);
    pending.type(key, value);
  };

  const onFocusField = (key: string) => {
    userFocused.current = true;
    disarm();
    setActive(key);
  };

  const onKeyDown = (field: EditableField, event: React.KeyboardEvent) => {
    if (event.defaultPrevented || event.metaKey || event.ctrlKey) return;
    if (event.key === 'Enter' && !(event.shiftKey && field.multiline)) {
      event.preventDefault();
      commitEverything();
      if (propsRef.current.hasNext) {
        rememberedRef.current = activeRef.current;
        propsRef.current.onAdvance('next');
      }
      return;
    }
    if (event.key === 'Tab') {
      const target = neighbourField(activeRef.current, event.shiftKey ? -1 : 1);
      if (target === null) return;
      event.preventDefault();
      setActive(target);
      focusLater(target);
    }
  };

  // One set of handlers for the life of the panel, so typing in one field redraws only it.
  const live = useRef({ onType, onFocusField, onKeyDown, arm, disarm, onTogglePin: props.onTogglePin, fieldEls });
  live.current = { onType, onFocusField, onKeyDown, arm, disarm, onTogglePin: props.onTogglePin, fieldEls };
  const handlers = useMemo<FieldHandlers>(
    () => ({
      type: (key, value) => live.current.onType(key, value),
      focus: (key) => live.current.onFocusField(key),
      keyDown: (field, event) => live.current.onKeyDown(field, event),
      target: (key, isArmed) => (isArmed ? live.current.disarm() : live.current.arm(key)),
      pin: (key) => live.current.onTogglePin(key),
      element: (key, el) => {
        if (el) live.current.fieldEls.current.set(key, el);
        else live.current.fieldEls.current.delete(key);
      },
    }),
    [],
  );

  const anyValue = EditableFields.some(({ key }) => !isBlank(values[key]));
  const accept = autoFields.length > 0;

  return (
    <div className={styles.root} data-capture-panel="">
      <div className={styles.filename} title={props.filename}>
        {props.filename}
      </div>
      <div className={styles.fields}>
        {EditableFields.map((field) => {
          const value = values[field.key] ?? '';
          const pinned = pinnedFields.includes(field.key);
          return (
            <FieldRow
              key={field.key}
              field={field}
              value={value}
              state={validationState(field.key, autoFields, value)}
              placeholder={placeholderFor(field, armed, activeField)}
              isArmed={armed?.key === field.key}
              pinned={pinned}
              showPin={pinned || ruledFields.includes(field.key)}
              captureReady={captureReady}
              handlers={handlers}
            />
          );
        })}
      </div>
      <div className={styles.gap} />
      {props.filenamePreview !== '' ? (
        <div className={styles.preview} data-filename-preview="">
          <div className={styles.previewCaption}>Output filename</div>
          <div className={styles.previewName} title={props.filenamePreview}>
            <BreakableName name={props.filenamePreview} />
          </div>
        </div>
      ) : null}
      <PanelActions
        anyValue={anyValue}
        accept={accept}
        hasNext={hasNext}
        onShowInfo={props.onShowInfo}
        onShowReport={props.onShowReport}
        onClearAll={props.onClearAll}
        onConfirm={props.onConfirm}
        onAdvance={props.onAdvance}
      />
    </div>
  );
});
