import type { ViewMemoryValue } from './viewMath';

// One view for the whole run of the application, shared by every sheet, so the next sheet
// opens at the zoom and the place of the last one. Memory only: a restart opens at zoom 1
// in the lower-right corner, where the title block is.

export function initialViewMemory(): ViewMemoryValue {
  return { scale: 1, x: { mode: 'end', frac: 1 }, y: { mode: 'end', frac: 1 } };
}

let memory: ViewMemoryValue = initialViewMemory();

export const ViewMemory = {
  get(): ViewMemoryValue {
    return memory;
  },
  set(value: ViewMemoryValue): void {
    memory = value;
  },
  /** Both axes to their far end: the next sheet opens at its lower-right corner. */
  pinLowerRight(): void {
    memory = { ...memory, x: { mode: 'end', frac: 1 }, y: { mode: 'end', frac: 1 } };
  },
  reset(): void {
    memory = initialViewMemory();
  },
};
