import { test } from 'node:test';
import assert from 'node:assert/strict';
import { randomIndex, parseOptions, drawWinners, makeTeams } from './logic.js';

test('unbiased index rejects the uneven tail', () => {
  const seq = [0xffffffff, 7];
  const r = () => seq.shift();
  assert.equal(randomIndex(3, r), 1, 'the top value is outside the even range and is drawn again');
  const counts = [0, 0, 0];
  for (let i = 0; i < 3000; i += 1) counts[randomIndex(3)] += 1;
  assert.ok(counts.every((c) => c > 800), counts.join());
  assert.throws(() => randomIndex(0), /至少需要/);
});

test('options, winners and teams', () => {
  assert.deepEqual(parseOptions('火锅\n烧烤，面条、 \n'), ['火锅', '烧烤', '面条']);
  const people = Array.from({ length: 10 }, (_, i) => `p${i}`);
  const w = drawWinners(people, 4);
  assert.equal(new Set(w).size, 4);
  const t = makeTeams(people, 3);
  assert.deepEqual(t.map((g) => g.length), [4, 3, 3]);
  assert.deepEqual(t.flat().sort(), [...people].sort());
  assert.throws(() => drawWinners(['a'], 2), /只有 1 个候选/);
  assert.throws(() => makeTeams(['a', 'b'], 3), /无法分成 3 组/);
  assert.throws(() => makeTeams(['a', 'b'], 1), /不小于 2/);
});
