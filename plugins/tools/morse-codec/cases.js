export default [
  { name: 'text to code with word separators', steps: [{ fill: 'input', value: 'sos  Help!' }, { click: 'encode' }], expect: [{ role: 'output', equals: '... --- ... / .... . .-.. .--. -.-.--' }] },
  { name: 'code with typographic dots and dashes decodes', steps: [{ fill: 'input', value: '·· —— / ...-- -----' }, { click: 'decode' }], expect: [{ role: 'output', equals: 'IM 30' }] },
  { name: 'Chinese cannot be encoded', steps: [{ fill: 'input', value: 'SOS 救命' }, { click: 'encode' }], expect: [{ error: '无法表示这些字符：救 命' }] },
];
