// WebKit web views do not always repaint after rules are added to a style sheet through
// `insertRule` (how the widget toolkit styles everything), so elements can stay unstyled.
// The mirror keeps one `style` element at the end of the head whose text repeats every rule
// of the page's other `style` elements; writing element text always repaints.

const MIRROR_ATTRIBUTE = 'data-webkit-paint-mirror';
const OBSERVE: MutationObserverInit = { childList: true, subtree: true };
const LATE_REFRESHES_MS = [50, 300];

/**
 * WebKit keeps the parsed form of the last 50 distinct texts of the page's `style` elements,
 * so that writing a text it has seen before costs no parse. Every text the mirror ever held
 * would stay parsed that way, about a megabyte each for this page's rules, and the mirror's
 * text changes with each new rule. A sheet whose rules may depend on the document's address
 * is never kept, so the mirror's text starts with such a rule. It matches no element, so its
 * image is never fetched.
 */
export const MIRROR_UNCACHED_RULE = ':not(*) { background-image: url("uncached"); }\n';

interface MirrorState {
  element: HTMLStyleElement | null;
  scheduled: boolean;
  observer: MutationObserver;
  originalInsertRule: CSSStyleSheet['insertRule'];
  timers: ReturnType<typeof setTimeout>[];
}

let state: MirrorState | null = null;

export function needsStyleMirror(userAgent: string): boolean {
  return !/Chrome|Chromium|Edg\//.test(userAgent) && userAgent.includes('AppleWebKit');
}

function schedule(): void {
  if (!state || state.scheduled) return;
  state.scheduled = true;
  window.requestAnimationFrame(refresh);
}

const isStyle = (node: Node | null): boolean => node instanceof Element && node.localName === 'style';
const holdsStyle = (node: Node): boolean => isStyle(node) || (node instanceof Element && node.querySelector('style') !== null);

/**
 * Whether the changes can change the page's rules or put something after the mirror: style
 * elements coming, going or changing, anything in the head. The rest of the page changes all
 * the time (a long list while its files process), and gathering the text of every rule at each
 * of those frames cost the interface thread a few milliseconds and left that much garbage.
 */
function concernsRules(records: readonly MutationRecord[]): boolean {
  const head = document.head;
  return records.some(
    (r) =>
      isStyle(r.target) ||
      (head !== null && head.contains(r.target)) ||
      Array.from(r.addedNodes).some(holdsStyle) ||
      Array.from(r.removedNodes).some(holdsStyle),
  );
}

function mirrorText(mirror: HTMLStyleElement | null): string {
  let text = MIRROR_UNCACHED_RULE;
  for (const el of Array.from(document.querySelectorAll('style'))) {
    if (el === mirror || !el.sheet) continue;
    try {
      let sheetText = '';
      for (const rule of Array.from(el.sheet.cssRules)) sheetText += `${rule.cssText}\n`;
      text += sheetText;
    } catch {
      // A sheet whose rules cannot be read is left out.
    }
  }
  return text;
}

function refresh(): void {
  const s = state;
  if (!s) return;
  s.scheduled = false;
  const text = mirrorText(s.element);
  if (!s.element) {
    s.element = document.createElement('style');
    s.element.setAttribute(MIRROR_ATTRIBUTE, '');
  }
  // The mirror's own changes must not schedule another refresh.
  s.observer.disconnect();
  const head = document.head;
  if (head && head.lastElementChild !== s.element) head.appendChild(s.element);
  if (s.element.textContent !== text) s.element.textContent = text;
  s.observer.observe(document.documentElement, OBSERVE);
}

export const StyleMirror = {
  /** Starts mirroring when the page runs in a WebKit engine that is not Chrome-family. */
  install(userAgent: string = navigator.userAgent): void {
    if (state || !needsStyleMirror(userAgent)) return;
    const originalInsertRule = CSSStyleSheet.prototype.insertRule;
    CSSStyleSheet.prototype.insertRule = function insertRule(this: CSSStyleSheet, ...args: [string, number?]) {
      const result = originalInsertRule.apply(this, args);
      schedule();
      return result;
    };
    const observer = new MutationObserver((records) => {
      if (concernsRules(records)) schedule();
    });
    observer.observe(document.documentElement, OBSERVE);
    state = { element: null, scheduled: false, observer, originalInsertRule, timers: [] };
    schedule();
    state.timers = LATE_REFRESHES_MS.map((ms) => setTimeout(schedule, ms));
  },

  /** Restores the page as it was before `install`; the page itself never needs this. */
  uninstall(): void {
    if (!state) return;
    CSSStyleSheet.prototype.insertRule = state.originalInsertRule;
    state.observer.disconnect();
    state.timers.forEach(clearTimeout);
    state.element?.remove();
    state = null;
  },
};
