// The ordered find-and-replace rules, one card each.
import { Button, Checkbox, Dropdown, Field, Input, Option, Tooltip } from '@fluentui/react-components';
import { Add16Regular, ArrowRight16Regular, Delete16Regular } from '@fluentui/react-icons';
import { useEffect, useRef } from 'react';
import type { DataRules, Replacement, ReplacementField } from '../naming';
import { useDataRulesStyles } from './dataRulesStyles';
import { FIELD_CHOICES, choiceLabel, replacementIsInvalid } from './ruleOptions';

export interface ReplacementListProps {
  rules: DataRules;
  onChange(rules: DataRules): void;
  disabled: boolean;
}

export function ReplacementList({ rules, onChange, disabled }: ReplacementListProps) {
  const styles = useDataRulesStyles();
  const { replacements } = rules;
  const findFields = useRef(new Map<string, HTMLInputElement>());
  const addButton = useRef<HTMLButtonElement>(null);
  const added = useRef<string | null>(null);
  const shownCount = useRef(replacements.length);

  useEffect(() => {
    if (replacements.length === shownCount.current) return;
    shownCount.current = replacements.length;
    const id = added.current;
    if (id === null) return;
    added.current = null;
    findFields.current.get(id)?.focus();
    // After the new card has been laid out; dropped when the list changes again first.
    const frame = requestAnimationFrame(() => addButton.current?.scrollIntoView({ block: 'nearest', inline: 'nearest' }));
    return () => cancelAnimationFrame(frame);
  }, [replacements.length]);

  const replaceAll = (next: Replacement[]) => onChange({ ...rules, replacements: next });
  const change = (id: string, patch: Partial<Replacement>) =>
    replaceAll(replacements.map((r) => (r.id === id ? { ...r, ...patch } : r)));

  const add = () => {
    const id = crypto.randomUUID();
    added.current = id;
    replaceAll([...replacements, { id, field: 'both', find: '', replace: '', regex: false }]);
  };

  return (
    <div className={styles.list} data-replacement-list="">
      {replacements.map((r) => {
        const invalid = replacementIsInvalid(r);
        return (
          <div key={r.id} className={styles.card} data-replacement={r.id}>
            <Field
              validationState={invalid ? 'error' : 'none'}
              validationMessage={invalid ? 'Not a valid pattern — this rule is ignored.' : undefined}
            >
              <div className={styles.row}>
                <Input
                  className={styles.text}
                  size="small"
                  placeholder="find"
                  aria-label="Find"
                  value={r.find}
                  disabled={disabled}
                  input={{
                    ref: (el: HTMLInputElement | null) => {
                      if (el) findFields.current.set(r.id, el);
                      else findFields.current.delete(r.id);
                    },
                  }}
                  onChange={(_, data) => change(r.id, { find: data.value })}
                />
                <ArrowRight16Regular className={styles.arrow} aria-hidden />
                <Input
                  className={styles.text}
                  size="small"
                  placeholder="replace with"
                  aria-label="Replace with"
                  value={r.replace}
                  disabled={disabled}
                  onChange={(_, data) => change(r.id, { replace: data.value })}
                />
              </div>
            </Field>
            <div className={styles.row}>
              <Dropdown
                className={styles.scope}
                size="small"
                aria-label="Apply to"
                disabled={disabled}
                value={choiceLabel(FIELD_CHOICES, r.field)}
                selectedOptions={[r.field]}
                onOptionSelect={(_, data) => data.optionValue && change(r.id, { field: data.optionValue as ReplacementField })}
              >
                {FIELD_CHOICES.map((c) => (
                  <Option key={c.value} value={c.value}>
                    {c.label}
                  </Option>
                ))}
              </Dropdown>
              <Checkbox
                label="Regex"
                checked={r.regex}
                disabled={disabled}
                onChange={(_, data) => change(r.id, { regex: data.checked === true })}
              />
              <Tooltip content="Delete this replacement" relationship="label">
                <Button
                  size="small"
                  appearance="subtle"
                  icon={<Delete16Regular />}
                  disabled={disabled}
                  onClick={() => replaceAll(replacements.filter((x) => x.id !== r.id))}
                />
              </Tooltip>
            </div>
          </div>
        );
      })}
      <Button ref={addButton} className={styles.add} size="small" icon={<Add16Regular />} disabled={disabled} onClick={add}>
        Add
      </Button>
    </div>
  );
}
