// The Data Rules rail: edits the store's draft rules, shows what they change across the
// list, and applies or reverts them. Keystrokes show at once; the store's draft (and with
// it every file's effective fields) follows at most once per frame.
import {
  Button,
  Dropdown,
  Field,
  InfoLabel,
  Option,
  Switch,
  Text,
  Tooltip,
  type LabelProps,
} from '@fluentui/react-components';
import { Dismiss20Regular } from '@fluentui/react-icons';
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { DEFAULT_DATA_RULES, rulesAreDefault, serializeDataRules, type DataRules } from '../naming';
import { useFileStore } from '../pipeline';
import { useDataRulesStyles } from './dataRulesStyles';
import { createFrameBatch } from './frameBatch';
import { ReplacementList } from './ReplacementList';
import { CASE_CHOICES, SEPARATOR_CHOICES, choiceLabel, type Choice } from './ruleOptions';
import { automationWarning, impactLine, impactOfEntries, impactTooltip } from './rulesImpact';

export interface DataRulesPanelProps {
  onClose(): void;
  onGrow(extra: number): void;
}

const SEPARATOR_INFO =
  'Only applies to numbers shaped like a discipline letter plus digits. A custom number such as 9240-86602-1 is left alone.';
const TITLE_CASE_INFO = 'Title Case keeps construction acronyms (HVAC, RCP, MEP…) uppercase.';
const REPLACE_INFO =
  'Replacements run last — after the case and separator rules — and match regardless of case, so one still fires once UPPERCASE has been applied. They run in the order listed.';

function labelWithInfo(text: string, info: string | undefined, className: string) {
  if (!info) return { className, children: text };
  return { className, children: (_: unknown, props: LabelProps) => <InfoLabel {...props} info={info}>{text}</InfoLabel> };
}

function ChoiceField<T extends string>(props: {
  label: string;
  info?: string;
  choices: Choice<T>;
  value: string;
  disabled: boolean;
  onChange(value: T): void;
}) {
  const styles = useDataRulesStyles();
  return (
    <Field className={styles.field} orientation="horizontal" size="small" label={labelWithInfo(props.label, props.info, styles.label)}>
      <Dropdown
        className={styles.control}
        size="small"
        disabled={props.disabled}
        value={choiceLabel(props.choices, props.value)}
        selectedOptions={[props.value]}
        onOptionSelect={(_, data) => data.optionValue && props.onChange(data.optionValue as T)}
      >
        {props.choices.map((c) => (
          <Option key={c.value} value={c.value} text={c.label}>
            <span style={{ whiteSpace: 'pre' }}>{c.label}</span>
          </Option>
        ))}
      </Dropdown>
    </Field>
  );
}

export function DataRulesPanel({ onClose, onGrow }: DataRulesPanelProps) {
  const styles = useDataRulesStyles();
  const files = useFileStore((s) => s.files);
  const dataRules = useFileStore((s) => s.dataRules);
  const draftRules = useFileStore((s) => s.draftRules);
  const autoRename = useFileStore((s) => s.autoRename);
  const autoExport = useFileStore((s) => s.autoExport);

  // Rules typed but not yet handed to the store (the next frame does that).
  const [typed, setTyped] = useState<DataRules | null>(null);
  const [batch] = useState(() =>
    createFrameBatch<DataRules>((rules) => {
      useFileStore.getState().setDraftRules(rules);
      setTyped(null);
    }),
  );
  // Whatever unmounts the rail, no keystroke is lost.
  useEffect(() => () => batch.flush(), [batch]);

  const storeRules = draftRules ?? dataRules;
  const rules = typed ?? storeRules;
  const hasDraft = typed ? serializeDataRules(typed) !== serializeDataRules(dataRules) : draftRules !== null;
  const disabled = !rules.enabled;

  const edit = (change: (current: DataRules) => DataRules) => {
    const state = useFileStore.getState();
    const next = change(batch.pending() ?? state.draftRules ?? state.dataRules);
    setTyped(next);
    batch.push(next);
  };
  const flushed = (run: () => void) => () => {
    batch.flush();
    run();
  };

  // Counted over the rules the store applies (the entries' effective fields), so once per
  // frame however fast the typing.
  const impact = useMemo(() => impactOfEntries(files), [files]);
  const line = impactLine(impact, storeRules.enabled);
  const tooltip = impact.fileCount > 0 && storeRules.enabled ? impactTooltip(impact) : null;
  const warning = automationWarning(hasDraft, autoRename, autoExport);

  // When new content (a replacement, the warning) makes the rail overflow, ask for room.
  const scroll = useRef<HTMLDivElement>(null);
  const growable = rules.replacements.length + (warning ? 1 : 0);
  const grownFrom = useRef(growable);
  useLayoutEffect(() => {
    const before = grownFrom.current;
    grownFrom.current = growable;
    if (growable <= before || !scroll.current) return;
    const overflow = scroll.current.scrollHeight - scroll.current.clientHeight;
    if (overflow > 0) onGrow(overflow);
  }, [growable, onGrow]);

  let lineContent: ReactNode;
  if (line.kind === 'changes') {
    lineContent = line.changes.map((f, i) => (
      <span key={f.key}>
        {i > 0 && ' · '}
        <strong>
          {f.changed}/{f.total}
        </strong>{' '}
        {f.label}
      </span>
    ));
  } else {
    lineContent = line.text;
  }
  const pinned = line.kind === 'changes' || line.kind === 'unchanged' ? line.pinned : 0;
  const impactText = (
    <div className={styles.impact} data-rules-impact="">
      {lineContent}
      {pinned > 0 && <span className={styles.pinned}> · {pinned} pinned</span>}
    </div>
  );

  return (
    <div className={styles.panel} data-rules-panel="">
      <div className={styles.header}>
        <Text weight="semibold">Data Rules</Text>
        <Tooltip content="Turn the rule set off to see the raw extracted values." relationship="description">
          <Switch
            aria-label="Data rules enabled"
            checked={rules.enabled}
            onChange={(_, data) => edit((r) => ({ ...r, enabled: data.checked }))}
          />
        </Tooltip>
        <div className={styles.gap} />
        <Tooltip content={hasDraft ? 'Close (discards unapplied changes)' : 'Close'} relationship="label">
          <Button appearance="subtle" size="small" icon={<Dismiss20Regular />} onClick={flushed(onClose)} />
        </Tooltip>
      </div>
      <div ref={scroll} className={styles.scroll}>
        <Text className={styles.heading}>Sheet Number</Text>
        <ChoiceField
          label="Case"
          choices={CASE_CHOICES}
          value={rules.sheetNumber.case}
          disabled={disabled}
          onChange={(value) => edit((r) => ({ ...r, sheetNumber: { ...r.sheetNumber, case: value } }))}
        />
        <ChoiceField
          label="Separator"
          info={SEPARATOR_INFO}
          choices={SEPARATOR_CHOICES}
          value={rules.sheetNumber.separator}
          disabled={disabled}
          onChange={(value) => edit((r) => ({ ...r, sheetNumber: { ...r.sheetNumber, separator: value } }))}
        />
        <Text className={styles.heading}>Sheet Title</Text>
        <ChoiceField
          label="Case"
          info={TITLE_CASE_INFO}
          choices={CASE_CHOICES}
          value={rules.sheetTitle.case}
          disabled={disabled}
          onChange={(value) => edit((r) => ({ ...r, sheetTitle: { case: value } }))}
        />
        <InfoLabel className={styles.heading} info={REPLACE_INFO}>
          Find &amp; Replace
        </InfoLabel>
        <ReplacementList rules={rules} disabled={disabled} onChange={(next) => edit(() => next)} />
      </div>
      <div className={styles.footer}>
        {tooltip ? (
          <Tooltip content={tooltip} relationship="description">
            {impactText}
          </Tooltip>
        ) : (
          impactText
        )}
        {warning && (
          <Text className={styles.warning} data-rules-warning="">
            {warning}
          </Text>
        )}
        <div className={styles.actions}>
          <Tooltip content="Clear every rule and start over" relationship="description">
            <Button
              size="small"
              disabled={rulesAreDefault(rules)}
              onClick={() => edit((r) => ({ ...DEFAULT_DATA_RULES, enabled: r.enabled }))}
            >
              Reset
            </Button>
          </Tooltip>
          <div className={styles.gap} />
          <Button className={styles.wide} disabled={!hasDraft} onClick={flushed(() => useFileStore.getState().revertDraftRules())}>
            Revert
          </Button>
          <Button
            className={styles.wide}
            appearance="primary"
            disabled={!hasDraft}
            onClick={flushed(() => useFileStore.getState().applyDraftRules())}
          >
            Apply
          </Button>
        </div>
      </div>
    </div>
  );
}
