import { test } from 'node:test';
import assert from 'node:assert/strict';
import { findMatches, replaceAll, highlightPieces, compileRegex, MAX_MATCHES } from './logic.js';

test('matches with groups, named groups and flags', () => {
  const r = findMatches('(?<y>\\d{4})-(\\d{2})', 'g', 'a 2024-05 b 1999-12');
  assert.deepEqual(r.matches.map((m) => [m.index, m.text, m.groups, m.named.y]), [[2, '2024-05', ['2024', '05'], '2024'], [12, '1999-12', ['1999', '12'], '1999']]);
  assert.equal(findMatches('\\d+', '', 'a1 b2').matches.length, 1, 'without g only the first match');
  assert.equal(findMatches('abc', 'gi', 'ABC abc').matches.length, 2);
});

test('empty matches advance and are capped', () => {
  assert.equal(findMatches('x*', 'g', 'ab').matches.length, 3);
  const r = findMatches('x*', 'g', 'a'.repeat(MAX_MATCHES + 10)).matches;
  assert.equal(r.length, MAX_MATCHES);
});

test('errors are clear messages', () => {
  for (const [p, f, want] of [['(', 'g', /语法错误/], ['a', 'gq', /无效的修饰符: q/], ['a', 'gg', /重复/], ['', 'g', /请输入/]]) {
    assert.match(compileRegex(p, f).error, want);
  }
});

test('replace and highlight', () => {
  assert.equal(replaceAll('(\\w+)@(\\w+)', 'g', 'a@b c@d', '$2@$1').result, 'b@a d@c');
  const text = 'xx12yy3';
  const pieces = highlightPieces(text, findMatches('\\d+', 'g', text).matches);
  assert.deepEqual(pieces, [{ match: false, text: 'xx' }, { match: true, text: '12' }, { match: false, text: 'yy' }, { match: true, text: '3' }]);
});
