import { test } from 'node:test';
import assert from 'node:assert/strict';
import { palette, toHex, toHsl } from './logic.js';

const image = (colours) => new Uint8ClampedArray(colours.flatMap(([c, n]) => Array.from({ length: n }, () => [...c, 255]).flat()));

test('palette of a picture with three colours, transparent pixels ignored', () => {
  const data = image([[[255, 0, 0], 600], [[0, 0, 255], 300], [[0, 128, 0], 100]]);
  const p = palette(data, 6);
  assert.deepEqual(p.map((c) => c.hex), ['#FF0000', '#0000FF', '#008000']);
  assert.deepEqual(p.map((c) => Math.round(c.share * 100)), [60, 30, 10]);
  const withClear = new Uint8ClampedArray([...data, 9, 9, 9, 0, 9, 9, 9, 0]);
  assert.equal(palette(withClear, 6).length, 3);
  assert.deepEqual(palette(new Uint8ClampedArray([1, 2, 3, 0]), 4), []);
  assert.equal(toHex([255, 128, 0]), '#FF8000');
  assert.equal(toHsl([255, 0, 0]), 'hsl(0, 100%, 50%)');
  assert.equal(toHsl([128, 128, 128]), 'hsl(0, 0%, 50%)');
});
