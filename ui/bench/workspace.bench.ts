// Run with: npx vitest bench --run bench/workspace.bench.ts
// The workspace's derived values over 10,000 checked files, each a target of rename and
// export and each already right on disk (so no test stops early): computed the first time,
// after the changes that happen while working, and after a change none of them depends on.
import { bench, describe } from 'vitest';
import { DEFAULT_DATA_RULES, DEFAULT_FILENAME_TEMPLATE } from '../naming';
import { sessionFile } from '../output/testFiles';
import type { FileEntry } from '../pipeline';
import { createDerivations, type DerivationInputs } from '../workspace/derivedValues';

const files: FileEntry[] = Array.from({ length: 10_000 }, (_, i) => {
  const number = `A${100 + (i % 900)}`;
  const title = `FLOOR PLAN LEVEL ${i % 12}`;
  const name = `${String(i + 1).padStart(3, '0')} ${number} - ${title}.pdf`;
  const file = sessionFile(`f${i}`, { local_path: `/drawings/${name}`, exported_path: `/out/${name}` });
  file.metadata = { sheet_number: number, sheet_title: title };
  return { ...file, effective: file.metadata };
});

const inputs: DerivationInputs = {
  files,
  selection: { selectedFileId: null, checkedIds: new Set(files.map((f) => f.id)), anchor: null },
  filterQuery: '',
  filenameTemplate: DEFAULT_FILENAME_TEMPLATE,
  prefixWidth: 3,
  prefixStart: 1,
  dataRules: DEFAULT_DATA_RULES,
  draftRules: null,
};

function warmed() {
  const derive = createDerivations();
  const first = derive(inputs);
  if (first.renameWouldChange || first.exportWouldChange) throw new Error('fixture names are not up to date');
  return derive;
}

describe('derived values over 10,000 checked files', () => {
  // Also the cost after a template or prefix change, which renders every name again.
  bench('first computation (every name rendered)', () => {
    createDerivations()(inputs);
  });

  const afterStatus = warmed();
  let n = 0;
  bench('one file changed (a status update from polling)', () => {
    const list = files.slice();
    list[n % list.length] = { ...list[n % list.length], processing_stage: `step ${n++}` };
    afterStatus({ ...inputs, files: list });
  });

  const afterChecks = warmed();
  bench('the checks changed (one file unchecked)', () => {
    const checkedIds = new Set(inputs.selection.checkedIds);
    checkedIds.delete(`f${n++ % files.length}`);
    afterChecks({ ...inputs, selection: { ...inputs.selection, checkedIds } });
  });

  const unrelated = warmed();
  bench('an unrelated change (a dialog opened: same inputs)', () => {
    unrelated({ ...inputs });
  });
});
