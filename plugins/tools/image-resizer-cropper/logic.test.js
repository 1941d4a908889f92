import { test } from 'node:test';
import assert from 'node:assert/strict';
import { targetSize, rotatedSize } from './logic.js';

test('sizes', () => {
  const s = { srcW: 400, srcH: 300 };
  for (const [opts, want] of [[{ width: 200 }, [200, 150]], [{ height: 150 }, [200, 150]], [{ width: 200, height: 200 }, [200, 150]], [{ width: 200, height: 200, keepRatio: false }, [200, 200]],
    [{ percent: 50 }, [200, 150]], [{ percent: '0.1' }, [1, 1]], [{ width: 1, height: null }, [1, 1]]]) {
    const r = targetSize({ ...s, ...opts });
    assert.deepEqual([r.width, r.height], want, JSON.stringify(opts));
  }
  for (const [opts, re] of [[{}, /请填写/], [{ width: 0 }, /正整数/], [{ width: 10.5 }, /正整数/], [{ percent: 0 }, /缩放比例/], [{ width: 20000 }, /不能超过/]]) assert.throws(() => targetSize({ ...s, ...opts }), re);
  assert.deepEqual(rotatedSize(40, 30, 90), { width: 30, height: 40 });
  assert.deepEqual(rotatedSize(40, 30, -180), { width: 40, height: 30 });
  assert.throws(() => rotatedSize(1, 1, 45), /90°/);
});
