// The one-line template editor: tokens as pills that can be removed or dragged, the rest
// plain editable text. The box's children are kept by hand; React renders only the box.
import { mergeClasses } from '@fluentui/react-components';
import { useCallback, useImperativeHandle, useLayoutEffect, useRef, useState, type Ref } from 'react';
import { caretFromPoint } from './caretFromPoint';
import {
  createTokenPill,
  dropPositionAt,
  flattenStrayNodes,
  hasLineBreak,
  insertPlainText,
  isPill,
  isRefusedInput,
  pillBesideCaret,
  placeCaret,
  placeCaretAfter,
  rangeInside,
  readEditorValue,
  renderEditorValue,
  selectRange,
  type PillClasses,
} from './formatEditorDom';
import { useFormatEditorStyles } from './formatEditorStyles';
import { startPillDrag } from './pillDrag';
import { pastedLine } from './templateTokens';

export interface FormatEditorHandle {
  insertToken(token: string): void;
}

export interface FormatEditorProps {
  value: string;
  onChange(value: string): void;
  placeholder?: string;
  ref?: Ref<FormatEditorHandle>;
}

export function FormatEditor({ value, onChange, placeholder, ref }: FormatEditorProps) {
  const styles = useFormatEditorStyles();
  const boxRef = useRef<HTMLDivElement>(null);
  // What the box last showed or reported: a prop equal to it is the box's own edit coming back.
  const lastKnown = useRef<string | null>(null);
  const onChangeRef = useRef(onChange);
  onChangeRef.current = onChange;
  const endDrag = useRef<(() => void) | null>(null);
  const classes: PillClasses = { pill: styles.pill, remove: styles.remove };
  const classesRef = useRef(classes);
  classesRef.current = classes;

  const [empty, setEmpty] = useState(value === '');

  const readBack = useCallback(() => {
    const box = boxRef.current;
    if (!box) return;
    if (flattenStrayNodes(box) && !rangeInside(box)) placeCaret(box, box.childNodes.length);
    const next = readEditorValue(box);
    lastKnown.current = next;
    setEmpty(next === '');
    onChangeRef.current(next);
  }, []);

  useLayoutEffect(() => {
    const box = boxRef.current;
    if (!box || value === lastKnown.current) return;
    renderEditorValue(box, value, classesRef.current);
    lastKnown.current = value;
    setEmpty(value === '');
  });

  useLayoutEffect(() => () => endDrag.current?.(), []);

  /** One line of plain text at the caret, as typing would put it there (undo takes it back). */
  const insertLine = useCallback(
    (text: string) => {
      const box = boxRef.current;
      if (!box || text === '') return;
      if (!insertPlainText(box, text)) readBack();
    },
    [readBack],
  );

  // React's own beforeinput carries no input type; the box listens to the engine's.
  useLayoutEffect(() => {
    const box = boxRef.current!;
    const onBeforeInput = (e: InputEvent) => {
      if (isRefusedInput(e.inputType)) {
        e.preventDefault();
        return;
      }
      // Text committed without a key press (an input method, dictation) may hold a line
      // break; it goes in as one line, as a paste does.
      if (e.inputType !== 'insertText' && e.inputType !== 'insertReplacementText') return;
      const text = e.data ?? e.dataTransfer?.getData('text/plain') ?? '';
      if (!hasLineBreak(text)) return;
      e.preventDefault();
      const [target] = e.getTargetRanges?.() ?? [];
      if (target && box.contains(target.startContainer) && box.contains(target.endContainer)) selectRange(target);
      insertLine(pastedLine(text));
    };
    box.addEventListener('beforeinput', onBeforeInput);
    return () => box.removeEventListener('beforeinput', onBeforeInput);
  }, [insertLine]);

  const removePill = (pill: HTMLElement) => {
    const box = boxRef.current!;
    const at = Array.prototype.indexOf.call(box.childNodes, pill) as number;
    pill.remove();
    box.focus();
    placeCaret(box, Math.min(at, box.childNodes.length));
    readBack();
  };

  useImperativeHandle(
    ref,
    () => ({
      insertToken(token: string) {
        const box = boxRef.current;
        if (!box) return;
        const pill = createTokenPill(token, classesRef.current);
        const range = rangeInside(box);
        if (range) {
          range.deleteContents();
          range.insertNode(pill);
        } else {
          box.append(pill);
        }
        box.focus();
        placeCaretAfter(pill);
        readBack();
      },
    }),
    [readBack],
  );

  const onKeyDown = (e: React.KeyboardEvent<HTMLDivElement>) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      return;
    }
    if (e.key !== 'Backspace' && e.key !== 'Delete') return;
    const box = boxRef.current!;
    const selection = window.getSelection();
    if (!selection || selection.rangeCount === 0 || !selection.isCollapsed) return;
    const { startContainer, startOffset } = selection.getRangeAt(0);
    if (!box.contains(startContainer)) return;
    const pill = pillBesideCaret(box, { node: startContainer, offset: startOffset }, e.key);
    if (!pill) return;
    e.preventDefault();
    removePill(pill);
  };

  const onPaste = (e: React.ClipboardEvent<HTMLDivElement>) => {
    e.preventDefault();
    insertLine(pastedLine(e.clipboardData.getData('text/plain')));
  };

  // Text dragged over the box is taken wherever it is let go, beside a pill too (WebKitGTK
  // refuses a drop by itself where the point falls on a pill).
  const onDragOver = (e: React.DragEvent<HTMLDivElement>) => {
    if (!e.dataTransfer.types.includes('text/plain')) return;
    e.preventDefault();
    e.dataTransfer.dropEffect = 'copy';
  };

  // A drop is a paste at the drop point: plain text on one line, never the dragged markup.
  const onDrop = (e: React.DragEvent<HTMLDivElement>) => {
    e.preventDefault();
    const box = boxRef.current!;
    const text = pastedLine(e.dataTransfer.getData('text/plain'));
    if (text === '') return;
    const at = dropPositionAt(box, caretFromPoint(e.clientX, e.clientY), e.clientX, null);
    box.focus();
    placeCaret(at.node, at.offset);
    insertLine(text);
  };

  const onPointerDown = (e: React.PointerEvent<HTMLDivElement>) => {
    const target = e.target as Element;
    if (target.closest('[data-remove]')) {
      // Neither focus nor a drag: the click that follows removes the pill.
      e.preventDefault();
      return;
    }
    const pill = target.closest('[data-token]');
    if (!isPill(pill) || !boxRef.current?.contains(pill)) return;
    if (e.button !== 0 || !e.isPrimary) return;
    e.preventDefault();
    endDrag.current?.();
    endDrag.current = startPillDrag({
      box: boxRef.current,
      pill,
      event: e.nativeEvent,
      indicatorClass: styles.indicator,
      onMoved(moved) {
        endDrag.current = null;
        boxRef.current?.focus();
        placeCaretAfter(moved);
        readBack();
      },
    });
  };

  const onClick = (e: React.MouseEvent<HTMLDivElement>) => {
    const remove = (e.target as Element).closest('[data-remove]');
    const pill = remove?.closest('[data-token]');
    if (isPill(pill) && boxRef.current?.contains(pill)) removePill(pill);
  };

  return (
    <div
      ref={boxRef}
      className={mergeClasses(styles.box, empty && styles.empty)}
      contentEditable
      suppressContentEditableWarning
      role="textbox"
      aria-label="Filename format"
      aria-multiline={false}
      spellCheck={false}
      data-format-editor=""
      data-placeholder={placeholder ?? ''}
      onInput={readBack}
      onKeyDown={onKeyDown}
      onPaste={onPaste}
      onDragOver={onDragOver}
      onDrop={onDrop}
      onPointerDown={onPointerDown}
      onMouseDown={(e) => {
        if ((e.target as Element).closest('[data-remove]')) e.preventDefault();
      }}
      onClick={onClick}
    />
  );
}
