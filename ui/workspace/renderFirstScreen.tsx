// The first screen as the page draws it at start (an empty list, every store as it starts),
// drawn at build time into the start page with its style rules, so the engine paints it from
// the page itself, before the main module is fetched and run; the page's first render then
// replaces it (see FirstScreenTakeover). Runs in Node, in the build only.
import { createDOMRenderer, FluentProvider, RendererProvider, renderToStyleElements } from '@fluentui/react-components';
import { renderToStaticMarkup } from 'react-dom/server';
import { MemoryRouter } from 'react-router-dom';
import { FONT_FAMILY_BASE } from '../foundation/appInfo';
import { DARK_THEME, FONT_STACK_META } from '../foundation/themes';
import { THEME_STORAGE_KEY } from '../foundation/themeStore';
import { RootView } from './RootView';

/** Set on the root element of the drawing, and on `html` when it must not be shown as it is. */
export const FIRST_SCREEN_ATTRIBUTE = 'data-first-screen';

// React puts its preloads (the logo) ahead of the drawing; they belong in the head.
const LEADING_LINKS = /^(?:<link [^>]*\/>)*/;
const THEME_RULE = /<style[^>]*\bid="(fui-FluentProvider[^"]*)"[^>]*>([^<]*)<\/style>/;

// The stores as they start (a server render reads their initial state): the light theme.
function draw(): { markup: string; links: string; styles: string } {
  const renderer = createDOMRenderer();
  const markup = renderToStaticMarkup(
    <RendererProvider renderer={renderer}>
      <RootView Router={MemoryRouter} />
    </RendererProvider>,
  );
  const links = LEADING_LINKS.exec(markup)![0];
  return { markup: markup.slice(links.length), links, styles: renderToStaticMarkup(<>{renderToStyleElements(renderer)}</>) };
}

// The page's own conditions the drawing depends on, read as the stores read them, before the
// body is parsed: a dark theme gets the dark variables; on a Mac the title bar and shortcut
// texts differ, so nothing is shown until the page draws itself, as without a drawing.
function guardScript(): string {
  const attr = JSON.stringify(FIRST_SCREEN_ATTRIBUTE);
  const key = JSON.stringify(THEME_STORAGE_KEY);
  return (
    `(()=>{const h=document.documentElement;` +
    `if(/Mac|iPhone|iPad/.test(navigator.userAgent)){h.setAttribute(${attr},'off');return}` +
    `try{if(localStorage.getItem(${key})==='1')h.setAttribute(${attr},'dark')}catch(e){}})()`
  );
}

/** What goes into the start page's head, and into its root element. */
export function renderFirstScreen(): { head: string; root: string } {
  const light = draw();
  // The theme changes only the variables the provider sets: the dark ones, from the provider alone.
  const lightRule = THEME_RULE.exec(light.markup);
  const darkRule = THEME_RULE.exec(renderToStaticMarkup(<FluentProvider theme={DARK_THEME} />));
  if (!lightRule || !darkRule || lightRule[2].indexOf('{') < 0 || darkRule[2].indexOf('{') < 0)
    throw new Error('first screen: no theme rule of the toolkit in the drawing');
  if (lightRule[2].slice(lightRule[2].indexOf('{')) === darkRule[2].slice(darkRule[2].indexOf('{')))
    throw new Error('first screen: the dark theme rule is the light one');
  if (!light.markup.startsWith('<div '))
    throw new Error('first screen: the drawing does not start with an element');
  // The host finds the stack by this element and puts the family it is drawn with first
  // wherever the page has it (see themes.ts), so it must read as written.
  if (/["&<>]/.test(FONT_FAMILY_BASE)) throw new Error('first screen: the font stack needs escaping in an attribute');
  const rule = darkRule[2];
  const scoped = (selector: string) => `html[${FIRST_SCREEN_ATTRIBUTE}="${selector}"] [${FIRST_SCREEN_ATTRIBUTE}]`;
  // The drawing's root is the toolkit's provider, which holds the theme's variables.
  const darkOverride = `${scoped('dark')}${rule.slice(rule.indexOf('{'))}`;
  return {
    head:
      `<meta name="${FONT_STACK_META}" content="${FONT_FAMILY_BASE}">` +
      light.links +
      `<script>${guardScript()}</script>` +
      light.styles +
      `<style>${scoped('off')}{display:none}${darkOverride}</style>`,
    root: `<div ${FIRST_SCREEN_ATTRIBUTE}=""${light.markup.slice('<div'.length)}`,
  };
}
