// Build step: draws the first screen with the interface's own modules (see
// workspace/renderFirstScreen.tsx) and writes it into the start page.
import { resolve } from 'node:path';
import { createServer, type Plugin } from 'vite';

export function firstScreenPlugin(root: string, define: Record<string, string>): Plugin {
  return {
    name: 'lunvar-first-screen',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      async handler(html, { filename }) {
        // Only the interface's own start page; test pages built with this configuration keep theirs.
        if (filename !== resolve(root, 'index.html')) return html;
        const server = await createServer({
          configFile: false,
          root,
          define,
          esbuild: { jsx: 'automatic' },
          logLevel: 'error',
          appType: 'custom',
          server: { middlewareMode: true, hmr: false, ws: false, watch: null },
          optimizeDeps: { noDiscovery: true, include: [] },
        });
        try {
          const { renderFirstScreen } = await server.ssrLoadModule('/workspace/renderFirstScreen.tsx');
          const drawn: { head: string; root: string } = renderFirstScreen();
          const emptyRoot = '<div id="root"></div>';
          if (!html.includes(emptyRoot) || !html.includes('</head>')) throw new Error('first screen: index.html has no empty root');
          // A module script in the page holds back the first frame until it has run, so the main
          // module is only fetched while the page parses, and run once the drawing is on screen:
          // it is seen in one frame's callback and drawn by the next one. A page out of sight
          // gets no frames, hence the timer.
          const main = /<script type="module" crossorigin src="([^"]+)"><\/script>/.exec(html);
          if (!main) throw new Error('first screen: index.html has no main module');
          const start =
            `<script>(()=>{let go=()=>{go=null;const s=document.createElement('script');` +
            `s.type='module';s.crossOrigin='';s.src=${JSON.stringify(main[1])};document.head.append(s)};` +
            `requestAnimationFrame(()=>requestAnimationFrame(()=>setTimeout(()=>go&&go())));setTimeout(()=>go&&go(),500)})()</script>`;
          return html
            .replace(main[0], `<link rel="modulepreload" crossorigin href="${main[1]}">`)
            .replace('</head>', `${drawn.head}</head>`)
            .replace(emptyRoot, `<div id="root">${drawn.root}</div>${start}`);
        } finally {
          await server.close();
        }
      },
    },
  };
}
