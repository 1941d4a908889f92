export default [
  { name: 'a mile in kilometres', steps: [{ select: 'group', value: 'length' }, { select: 'unit', value: 'mi' }, { fill: 'value', value: '1' }], expect: [{ role: '[data-unit="km"]', equals: '1.609344' }, { role: '[data-unit="m"]', equals: '1609.344' }] },
  { name: 'boiling water in Fahrenheit', steps: [{ select: 'group', value: 'temperature' }, { select: 'unit', value: 'c' }, { fill: 'value', value: '100' }], expect: [{ role: '[data-unit="f"]', equals: '212' }, { role: '[data-unit="k"]', equals: '373.15' }] },
  { name: 'binary and decimal storage units', steps: [{ select: 'group', value: 'data' }, { select: 'unit', value: 'GiB' }, { fill: 'value', value: '1' }], expect: [{ role: '[data-unit="MB"]', equals: '1073.741824' }, { role: '[data-unit="MiB"]', equals: '1024' }] },
  { name: 'below absolute zero', steps: [{ select: 'group', value: 'temperature' }, { select: 'unit', value: 'c' }, { fill: 'value', value: '-300' }], expect: [{ error: '温度低于绝对零度' }] },
  { name: 'not a number', steps: [{ fill: 'value', value: '12abc' }], expect: [{ error: '请输入有效的数值' }] },
];
