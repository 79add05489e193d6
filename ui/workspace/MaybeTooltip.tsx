import type { ReactElement } from 'react';
import { Tooltip } from '@fluentui/react-components';

/** A description tooltip below its child when there is text for one; the child alone otherwise. */
export function MaybeTooltip({ text, children }: { text: string; children: ReactElement }) {
  if (!text) return children;
  return (
    <Tooltip content={text} relationship="description" positioning="below">
      {children}
    </Tooltip>
  );
}
