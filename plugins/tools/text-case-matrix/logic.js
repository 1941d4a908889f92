// The twelve styles side by side for each input line, sharing the converter's word splitting.
import { CASE_STYLES, splitWords } from '../case-naming-converter/logic.js';

export function caseMatrix(text) {
  const lines = String(text ?? '').split(/\r?\n/).map((l) => l.trim()).filter(Boolean);
  return {
    styles: CASE_STYLES.map((s) => ({ id: s.id, label: s.label })),
    rows: lines.map((line) => {
      const words = splitWords(line);
      return { source: line, values: CASE_STYLES.map((s) => s.fn(words)) };
    }),
  };
}

export function matrixColumn(matrix, styleId) {
  const i = matrix.styles.findIndex((s) => s.id === styleId);
  return matrix.rows.map((r) => r.values[i]).join('\n');
}
