// Fair draws from the system's secure random source: an unbiased index (rejection sampling),
// several winners without repeats, and balanced random teams.
export function randomIndex(n, rand32 = defaultRand32) {
  if (!Number.isInteger(n) || n < 1) throw new Error('至少需要一个选项');
  const limit = Math.floor(0x100000000 / n) * n;
  for (;;) {
    const x = rand32();
    if (x < limit) return x % n;
  }
}

function defaultRand32() {
  const a = new Uint32Array(1);
  globalThis.crypto.getRandomValues(a);
  return a[0];
}

export function parseOptions(text) {
  const items = String(text ?? '').split(/\r?\n|[,，、]/).map((s) => s.trim()).filter(Boolean);
  if (items.length > 500) throw new Error('选项最多 500 个');
  return items;
}

export function drawWinners(items, count, rand32) {
  const n = Number(count);
  if (!Number.isInteger(n) || n < 1) throw new Error('抽取人数需为正整数');
  if (n > items.length) throw new Error(`只有 ${items.length} 个候选，无法抽取 ${n} 个`);
  const pool = [...items];
  const out = [];
  for (let i = 0; i < n; i += 1) out.push(pool.splice(randomIndex(pool.length, rand32), 1)[0]);
  return out;
}

export function makeTeams(items, teams, rand32) {
  const k = Number(teams);
  if (!Number.isInteger(k) || k < 2) throw new Error('分组数需为不小于 2 的整数');
  if (k > items.length) throw new Error(`只有 ${items.length} 人，无法分成 ${k} 组`);
  const order = drawWinners(items, items.length, rand32);
  const groups = Array.from({ length: k }, () => []);
  order.forEach((x, i) => groups[i % k].push(x));
  return groups;
}
