import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import { FluentProvider, webLightTheme } from '@fluentui/react-components';
import { PreviewPane } from '../preview/PreviewPane';
import { CapturePlace } from './CapturePlace';
import { FileTable } from './FileTable';
import { deferred } from './lazyParts';
import { renameFinished } from './flowToasts';
import {
  drawOutOfSight,
  ToolbarControlsWithFiles,
  warmCaptureProps,
  warmPreviewProps,
  warmTableProps,
  warmViewedPreviewProps,
} from './warmUp';
import { FlowToast, useNotify, WARM_UP_TOAST, warmToasterAhead, WorkspaceToaster } from './WorkspaceToaster';

// Nothing drawn ahead opens a sheet: the renderer is not needed.
const opened = vi.hoisted(() => [] as unknown[]);
vi.mock('../preview/pdfRenderer', () => ({
  openPdf: (bytes: unknown) => {
    opened.push(bytes);
    throw new Error('not here');
  },
  isRenderCancellation: () => false,
}));

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

// happy-dom rejects a cancelled animation's `finished` promise unhandled, which browsers do not;
// the toolkit then animates nothing, as where the engine has no animations.
const animate = HTMLElement.prototype.animate;
beforeAll(() => void Object.assign(HTMLElement.prototype, { animate: undefined }));
afterAll(() => void Object.assign(HTMLElement.prototype, { animate }));

const ruleCount = () =>
  [...document.querySelectorAll('style')].reduce((n, el) => n + (el.sheet?.cssRules.length ?? 0), 0);

const firstDrop = (viewed = true) => (
  <>
    <ToolbarControlsWithFiles />
    <FileTable {...warmTableProps()} {...(viewed ? {} : { selectedFileId: null })} />
  </>
);

describe('parts drawn out of sight', () => {
  it('insert their style rules and leave nothing in the page to see, focus or read out', () => {
    const page = document.body.innerHTML;
    const focused = document.activeElement;
    const rules = ruleCount();
    drawOutOfSight(firstDrop());
    expect(ruleCount()).toBeGreaterThan(rules);
    expect(document.body.innerHTML).toBe(page);
    expect(document.activeElement).toBe(focused);
    expect(document.querySelector('[role="grid"], [role="row"], [role="toolbar"], input')).toBeNull();
    // Drawn once: the table in the page then has no rule left to work out.
    const warmed = ruleCount();
    render(firstDrop());
    expect(ruleCount()).toBe(warmed);
  });

  it("include a flow's toast, which then works out no rule when it is shown", () => {
    const page = document.body.innerHTML;
    const rules = ruleCount();
    drawOutOfSight(<FlowToast {...WARM_UP_TOAST} />);
    expect(ruleCount()).toBeGreaterThan(rules);
    expect(document.body.innerHTML).toBe(page);
    const warmed = ruleCount();
    render(<FlowToast title="Exported 3 files" body="/out" footer={{ label: 'Open Folder', onClick: () => {} }} intent="success" />);
    expect(ruleCount()).toBe(warmed);
  });

  it('leave the part drawn in the page afterwards as it is without them', () => {
    drawOutOfSight(firstDrop());
    // A page with room for the rows: happy-dom lays nothing out.
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(600);
    vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(1200);
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue(new DOMRect(0, 0, 1200, 32));
    render(firstDrop(false));
    const rows = screen.getAllByRole('row').filter((row) => row.hasAttribute('data-row-id'));
    expect(rows.length).toBeGreaterThan(2);
    const pills: Record<string, [string, string]> = {
      pending: ['pending', 'Pending'],
      uploading: ['uploading', 'Uploading'],
      processing: ['processing', 'Processing'],
      review: ['completed', 'Review'],
      done: ['completed', 'Done'],
      failed: ['failed', 'Failed'],
    };
    for (const row of rows) {
      const status = row.querySelector('[data-status]');
      expect([status?.getAttribute('data-status'), status?.querySelector('[data-pill]')?.textContent]).toEqual(
        pills[row.getAttribute('data-row-id')!],
      );
      expect(row.textContent).toContain(`${row.getAttribute('data-row-id')}.pdf`);
    }
    expect(screen.getByRole('textbox')).toBeTruthy();
  });
});

// Everything said aloud while it watches, and every toast drawn with the warm-up layer it was in.
function watch() {
  const said: string[] = [];
  const drawn = new Map<Element, HTMLElement | null>();
  const look = () => {
    for (const region of document.querySelectorAll('[aria-live]')) if (region.textContent) said.push(region.textContent);
    for (const toast of document.querySelectorAll('.fui-Toast')) drawn.set(toast, toast.closest('[data-toaster-warm-up]'));
  };
  const observer = new MutationObserver(look);
  observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
  return {
    stop: () => {
      look();
      observer.disconnect();
      return { said, drawn };
    },
  };
}

// The warm-up takes a few renders of its own: waited for, not held in one act.
async function warmedAhead() {
  let done = false;
  void warmToasterAhead().then(() => (done = true));
  await waitFor(() => expect(done).toBe(true));
}

describe('the toaster warmed ahead', () => {
  it('shows its toast where nobody sees, focuses or hears it, takes it all down, and leaves the first flow toast no rule to work out', async () => {
    let notify: ReturnType<typeof useNotify> = () => {};
    function Flows() {
      notify = useNotify();
      return null;
    }
    const field = document.body.appendChild(document.createElement('input'));
    field.focus();
    render(
      <FluentProvider theme={webLightTheme}>
        <WorkspaceToaster />
        <Flows />
      </FluentProvider>,
    );
    const page = document.body.innerHTML;
    const rules = ruleCount();
    const seen = watch();
    await warmedAhead();
    const { said, drawn } = seen.stop();
    const layers = [...drawn.values()];
    expect(layers).toHaveLength(1);
    expect([layers[0]?.getAttribute('aria-hidden'), layers[0]?.hasAttribute('inert'), layers[0]?.style.visibility]).toEqual([
      'true',
      true,
      'hidden',
    ]);
    expect(said).toEqual([]);
    expect(ruleCount()).toBeGreaterThan(rules);
    expect(document.body.innerHTML).toBe(page);
    expect(document.activeElement).toBe(field);

    // The flow's toast, shown as before and read out, with every rule already in.
    const warmed = ruleCount();
    await act(async () => notify(renameFinished([{ outcome: 'renamed' } as never])));
    expect(ruleCount()).toBe(warmed);
    const toast = document.querySelector('.fui-Toast');
    expect([toast?.textContent, toast?.closest('[aria-hidden], [inert]')]).toEqual(['1 renamed', null]);
    expect(document.querySelector('[aria-live="assertive"]')?.textContent).toBe('1 renamed');
    // Once one has been shown, there is nothing left to warm.
    const again = watch();
    await warmedAhead();
    expect([...again.stop().drawn.values()]).toEqual([null]);
    field.remove();
  });
});

// What the first viewing of a file shows, beside the table: the viewer with its toolbar and the
// capture panel, of a file on its way and of one to review.
const firstView = () => [
  <PreviewPane key="empty" {...warmPreviewProps()} />,
  <PreviewPane key="viewed" {...warmViewedPreviewProps()} />,
  ...warmCaptureProps().map((props) => <CapturePlace key={props.file.id} {...props} />),
];

describe('the first view drawn out of sight', () => {
  it('inserts its style rules, and leaves nothing to see, focus, read out or run later', async () => {
    const field = document.body.appendChild(document.createElement('input'));
    field.focus();
    const page = document.body.innerHTML;
    const rules = ruleCount();
    const fetching = vi.spyOn(globalThis, 'fetch');
    for (const node of firstView()) drawOutOfSight(node);
    expect(ruleCount()).toBeGreaterThan(rules);
    // Past the panel's delay before it focuses a field, and the viewer's before it loads a sheet.
    await new Promise((resolve) => setTimeout(resolve, 250));
    expect(document.body.innerHTML).toBe(page);
    expect(document.activeElement).toBe(field);
    expect(document.querySelector('[role="toolbar"], [role="region"], [data-capture-panel], textarea')).toBeNull();
    expect(fetching).not.toHaveBeenCalled();
    expect(opened).toEqual([]);
    field.remove();
  });

  it('is drawn in the page afterwards as without it, with no rule left to work out', () => {
    for (const node of firstView()) drawOutOfSight(node);
    const warmed = ruleCount();
    const [, viewed, onItsWay, toReview] = firstView();
    render(
      <>
        {viewed}
        {toReview}
      </>,
    );
    expect(ruleCount()).toBe(warmed);
    expect(screen.getByRole('toolbar')).toBeTruthy();
    expect(screen.getByRole('region', { name: 'Document page' })).toBeTruthy();
    expect(screen.getByRole('button', { name: /Accept/ })).toBeTruthy();
    expect(screen.getByText('A-101 Plan.pdf')).toBeTruthy();
    expect(screen.getByDisplayValue('A-101')).toBeTruthy();
    cleanup();
    render(onItsWay);
    expect(ruleCount()).toBe(warmed);
    expect(screen.getByRole('button', { name: /Next/ })).toBeTruthy();
    expect(screen.queryByDisplayValue('A-101')).toBeNull();
  });
});

describe('a deferred part drawn ahead', () => {
  it('is drawn once its module is in, and not once it has been shown', async () => {
    const drawn = vi.fn();
    function Part({ label }: { label: string }) {
      drawn(label);
      return <span>{label}</span>;
    }
    const load = vi.fn(async () => Part);
    const Deferred = deferred(load, null, (Component) => [<Component key="1" label="ahead" />, <Component key="2" label="again" />]);
    // Not fetched by drawing ahead: before its module is in there is nothing to draw.
    expect(Deferred.warm?.()).toEqual([]);
    expect(load).not.toHaveBeenCalled();
    await Deferred.preload();
    const drawings = Deferred.warm?.() ?? [];
    expect(drawn).not.toHaveBeenCalled();
    drawings.forEach((draw) => draw());
    expect(drawn.mock.calls).toEqual([['ahead'], ['again']]);
    expect(screen.queryByText('ahead')).toBeNull();
    await act(async () => void render(<Deferred label="shown" />));
    expect(screen.getByText('shown')).toBeTruthy();
    drawn.mockClear();
    // Shown in between: a drawing still to come is left out too.
    drawings.forEach((draw) => draw());
    expect(Deferred.warm?.()).toEqual([]);
    expect(drawn).not.toHaveBeenCalled();
  });
});
