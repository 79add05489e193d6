import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render } from '@testing-library/react';
import { FluentProvider, webLightTheme } from '@fluentui/react-components';
import { OcrOverlay } from './OcrOverlay';

afterEach(cleanup);

const square = [0, 0, 10, 0, 10, 10, 0, 10];
const page = {
  pageNumber: 1,
  width: 100,
  height: 100,
  angle: 0,
  lines: [
    { polygon: square, content: 'A-101' },
    { polygon: [0, 0, 10, 0, 10, 10], content: 'too short' },
    { polygon: square.map((n) => n + 20), content: 'FLOOR PLAN' },
  ],
};

function draw(onLineClick = vi.fn(), viewportSaw = vi.fn()) {
  const view = render(
    <FluentProvider theme={webLightTheme}>
      <div onClick={viewportSaw}>
        <OcrOverlay page={page} canvasWidth={200} canvasHeight={200} onLineClick={onLineClick} boundsRef={{ current: null }} />
      </div>
    </FluentProvider>,
  );
  const shapes = () => [...view.container.querySelectorAll('polygon')];
  return { shapes, onLineClick };
}

describe('OcrOverlay', () => {
  it('skips a polygon of 6 numbers; the next line keeps its index', () => {
    const { shapes } = draw();
    expect(shapes().map((s) => s.getAttribute('data-line-index'))).toEqual(['0', '2']);
    expect(shapes()[1].getAttribute('points')).toBe('40,40 60,40 60,60 40,60');
    expect(shapes().every((s) => s.hasAttribute('data-no-pan'))).toBe(true);
  });

  it('a click marks and a second unmarks, handing the line over both times and stopping there', () => {
    const onLineClick = vi.fn();
    const viewportSaw = vi.fn();
    const { shapes } = draw(onLineClick, viewportSaw);
    fireEvent.click(shapes()[1]);
    expect(shapes()[1].hasAttribute('data-marked')).toBe(true);
    fireEvent.click(shapes()[1]);
    expect(shapes()[1].hasAttribute('data-marked')).toBe(false);
    expect(onLineClick.mock.calls).toEqual([
      [page.lines[2], 2],
      [page.lines[2], 2],
    ]);
    expect(viewportSaw).not.toHaveBeenCalled();
  });

  it('shows the hovered line’s text until the pointer leaves it', () => {
    const { shapes } = draw();
    fireEvent.pointerOver(shapes()[0]);
    expect(document.querySelector('[data-line-tooltip]')?.textContent).toBe('A-101');
    fireEvent.pointerOut(shapes()[0]);
    expect(document.querySelector('[data-line-tooltip]')).toBeNull();
  });
});
