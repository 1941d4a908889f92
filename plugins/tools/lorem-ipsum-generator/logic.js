// Placeholder text in Latin or Chinese. A seed makes the output repeatable (for layouts and tests).
const LATIN = ('lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore et dolore magna aliqua ut enim ad minim veniam quis nostrud exercitation ullamco laboris nisi aliquip ex ea commodo consequat duis aute irure in reprehenderit voluptate velit esse cillum fugiat nulla pariatur excepteur sint occaecat cupidatat non proident sunt culpa qui officia deserunt mollit anim id est laborum').split(' ');
const HAN_WORDS = ('我们 时间 生活 城市 阳光 清晨 安静 远方 故事 记忆 朋友 世界 温柔 风景 道路 努力 未来 季节 窗外 咖啡 书本 音乐 河流 山川 星空 微风 梦想 日常 工作 简单 自由 细节 旅行 灯光 雨水 文字 声音 色彩 角落 平凡').split(' ');

export function seededRandom(seed) {
  let a = (Number(seed) >>> 0) || 0x9e3779b9;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function pick(list, rnd) { return list[Math.floor(rnd() * list.length)]; }
function between(rnd, lo, hi) { return lo + Math.floor(rnd() * (hi - lo + 1)); }

function sentence(lang, rnd) {
  const n = between(rnd, lang === 'zh' ? 4 : 6, lang === 'zh' ? 9 : 14);
  const words = Array.from({ length: n }, () => pick(lang === 'zh' ? HAN_WORDS : LATIN, rnd));
  if (lang === 'zh') {
    const cut = between(rnd, 2, n - 2);
    return `${words.slice(0, cut).join('')}，${words.slice(cut).join('')}。`;
  }
  const s = words.join(' ');
  return `${s.charAt(0).toUpperCase()}${s.slice(1)}.`;
}

export const LIMITS = { paragraphs: 50, sentences: 500, words: 5000 };

export function generateLorem({ lang = 'latin', unit = 'paragraphs', count = 3, seed, startClassic = true } = {}) {
  const n = Number(count);
  if (!Number.isInteger(n) || n < 1 || n > LIMITS[unit]) {
    throw new Error(`数量需为 1 到 ${LIMITS[unit]} 之间的整数`);
  }
  const rnd = seed === undefined || seed === '' ? Math.random : seededRandom(seed);
  const classic = lang === 'zh' ? '天地玄黄，宇宙洪荒。' : 'Lorem ipsum dolor sit amet, consectetur adipiscing elit.';
  if (unit === 'words') {
    const list = lang === 'zh' ? HAN_WORDS : LATIN;
    const words = Array.from({ length: n }, (_, i) => (startClassic && lang !== 'zh' && i < 2 ? ['lorem', 'ipsum'][i] : pick(list, rnd)));
    return lang === 'zh' ? words.join('') : words.join(' ');
  }
  if (unit === 'sentences') {
    const out = Array.from({ length: n }, () => sentence(lang, rnd));
    if (startClassic) out[0] = classic;
    return out.join(lang === 'zh' ? '' : ' ');
  }
  const paras = Array.from({ length: n }, () => Array.from({ length: between(rnd, 3, 6) }, () => sentence(lang, rnd)));
  if (startClassic) paras[0][0] = classic;
  return paras.map((p) => p.join(lang === 'zh' ? '' : ' ')).join('\n\n');
}
