export default [
  { name: 'hex to rgb and hsl with contrast', steps: [{ fill: 'input', value: '#ff8800' }, { click: 'convert' }],
    expect: [{ role: 'rgb', equals: 'rgb(255, 136, 0)' }, { role: 'hsl', equals: 'hsl(32, 100%, 50%)' }, { role: 'contrast-black', contains: '8.77:1（AAA）' }] },
  { name: 'hsl with alpha back to hex', steps: [{ fill: 'input', value: 'hsla(120, 100%, 25%, 0.5)' }, { click: 'convert' }],
    expect: [{ role: 'hex', equals: '#00800080' }, { role: 'rgb', equals: 'rgba(0, 128, 0, 0.5)' }] },
  { name: 'unknown colour text', steps: [{ fill: 'input', value: 'blueish' }, { click: 'convert' }], expect: [{ error: '无法识别的颜色' }] },
];
