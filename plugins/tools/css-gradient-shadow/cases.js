export default [
  { name: 'gradient and shadow code from the form', steps: [{ fill: 'angle', value: '90' }, { fill: 'sy', value: '4' }, { fill: 'opacity', value: '50' }],
    expect: [{ role: 'css', equals: 'background: linear-gradient(90deg, #667eea 0%, #764ba2 100%);\nbox-shadow: 0px 4px 32px -8px rgba(30, 41, 59, 0.5);' }, { noError: true }] },
  { name: 'radial with inset shadow', steps: [{ select: 'type', value: 'radial' }, { check: 'inset' }], expect: [{ role: 'css', contains: ['radial-gradient(circle at center', 'box-shadow: inset 0px 12px'] }] },
  { name: 'an angle out of range is explained', steps: [{ fill: 'angle', value: '400' }], expect: [{ error: '角度需在 0 到 360 之间' }] },
];
