import { test } from 'node:test';
import assert from 'node:assert/strict';
import { assess, bmiCategory } from './logic.js';

test('BMI, range and energy', () => {
  const r = assess({ heightCm: 175, weightKg: 70, age: 30, sex: 'male', activity: 1.55 });
  assert.equal(r.bmi, 22.9);
  assert.equal(r.category, '正常');
  assert.deepEqual(r.normalRange, [56.7, 73.2]);
  assert.equal(r.bmr, 1649);
  assert.equal(r.tdee, Math.round(1648.75 * 1.55));
  assert.equal(assess({ heightCm: 160, weightKg: 60, age: 40, sex: 'female' }).bmr, 1239);
  for (const [v, c] of [[18.4, '偏瘦'], [18.5, '正常'], [23.99, '正常'], [24, '超重'], [27.9, '超重'], [28, '肥胖']]) assert.equal(bmiCategory(v), c, String(v));
});

test('bad input', () => {
  for (const [p, re] of [[{ heightCm: 10, weightKg: 60, age: 30, sex: 'male' }, /身高/], [{ heightCm: 170, weightKg: 0, age: 30, sex: 'male' }, /体重/], [{ heightCm: 170, weightKg: 60, age: 12, sex: 'male' }, /年龄/], [{ heightCm: 170, weightKg: 60, age: 30, sex: 'x' }, /性别/]]) {
    assert.throws(() => assess(p), re);
  }
});
