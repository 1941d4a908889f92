export default [
  { name: 'a man of 175 cm and 70 kg', steps: [{ fill: 'height', value: '175' }, { fill: 'weight', value: '70' }, { fill: 'age', value: '30' }, { select: 'activity', value: '1.55' }, { click: 'calc' }],
    expect: [{ role: 'bmi', equals: '22.9' }, { role: 'category', equals: '正常' }, { role: 'bmr', equals: '1649' }, { role: 'tdee', equals: '2556' }, { role: 'range', contains: '56.7 – 73.2' }] },
  { name: 'overweight by the Chinese threshold', steps: [{ fill: 'height', value: '160' }, { fill: 'weight', value: '62' }, { select: 'sex', value: 'female' }, { click: 'calc' }], expect: [{ role: 'category', equals: '超重' }, { role: 'bmi', equals: '24.2' }] },
  { name: 'a child is outside the adult standard', steps: [{ fill: 'age', value: '12' }, { click: 'calc' }], expect: [{ error: '年龄需为 18 到 120 的整数' }] },
];
