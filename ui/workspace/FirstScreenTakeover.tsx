// The start page arrives with the first screen drawn at build time and its style rules (see
// renderFirstScreen.tsx). The toolkit's renderer takes those rules as its own before anything
// renders, so it inserts none of them again and adds later ones to the same style elements;
// the page's first render then replaces the drawing in one commit, with nothing shown between.
import type { ReactNode } from 'react';
import { RendererProvider, useRenderer_unstable } from '@griffel/react';

export function FirstScreenTakeover({ children }: { children: ReactNode }) {
  // The renderer every other root of the page uses too (no provider of their own).
  const renderer = useRenderer_unstable();
  return (
    <RendererProvider renderer={renderer} targetDocument={document}>
      {children}
    </RendererProvider>
  );
}
