export default [
  { name: 'four Latin paragraphs starting classically', steps: [{ fill: 'count', value: '4' }, { fill: 'seed', value: '7' }, { click: 'generate' }],
    expect: [{ role: 'output', matches: /^Lorem ipsum dolor sit amet[^\n]*(\n\n[^\n]+){3}$/ }] },
  { name: 'Chinese sentences', steps: [{ select: 'lang', value: 'zh' }, { select: 'unit', value: 'sentences' }, { fill: 'count', value: '3' }, { click: 'generate' }],
    expect: [{ role: 'output', matches: /^天地玄黄，宇宙洪荒。[^。a-z]+。[^。a-z]+。$/ }] },
  { name: 'a count out of range is refused', steps: [{ fill: 'count', value: '80' }, { click: 'generate' }], expect: [{ error: '数量需为 1 到 50' }] },
];
