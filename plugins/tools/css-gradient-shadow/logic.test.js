import { test } from 'node:test';
import assert from 'node:assert/strict';
import { gradientCss, shadowCss, smoothShadowLayers, parseHexColor } from './logic.js';

test('gradients of each kind, stops in order', () => {
  const stops = [{ color: '#FFF', position: 100 }, { color: '667eea', position: 0 }];
  assert.equal(gradientCss({ type: 'linear', angle: 135, stops }), 'linear-gradient(135deg, #667eea 0%, #ffffff 100%)');
  assert.equal(gradientCss({ type: 'radial', shape: 'ellipse', stops }), 'radial-gradient(ellipse at center, #667eea 0%, #ffffff 100%)');
  assert.equal(gradientCss({ type: 'conic', angle: 0, stops }), 'conic-gradient(from 0deg, #667eea 0%, #ffffff 100%)');
});

test('shadow layers and bad values', () => {
  assert.equal(shadowCss([{ color: '#000', x: 0, y: 4, blur: 12, spread: -2, opacity: 25 }, { color: '#ff0000', x: 1, y: 1, blur: 0, spread: 0, opacity: 100, inset: true }]),
    '0px 4px 12px -2px rgba(0, 0, 0, 0.25), inset 1px 1px 0px 0px rgba(255, 0, 0, 1)');
  assert.equal(shadowCss([]), 'none');
  assert.equal(smoothShadowLayers({ layers: 3, distance: 8 }).length, 3);
  assert.throws(() => gradientCss({ stops: [{ color: '#fff', position: 0 }] }), /两个颜色/);
  assert.throws(() => gradientCss({ stops: [{ color: 'red;}', position: 0 }, { color: '#fff', position: 0 }] }), /颜色无效/);
  assert.throws(() => shadowCss([{ color: '#000', x: 'a', y: 0, blur: 0, spread: 0, opacity: 10 }]), /X 偏移/);
  assert.equal(parseHexColor('#12'), null);
});
