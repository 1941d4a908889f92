export default [
  { name: 'voltage and resistance give current and power', steps: [{ fill: 'in-V', value: '12' }, { fill: 'in-R', value: '4.7k' }, { click: 'calc' }],
    expect: [{ role: 'out-I', equals: '2.553 mA' }, { role: 'out-P', equals: '30.64 mW' }, { role: 'out-R', equals: '4.7 kΩ' }] },
  { name: 'current and power give voltage and resistance', steps: [{ fill: 'in-I', value: '500mA' }, { fill: 'in-P', value: '6' }, { click: 'calc' }],
    expect: [{ role: 'out-V', equals: '12 V' }, { role: 'out-R', equals: '24 Ω' }] },
  { name: 'three values are one too many', steps: [{ fill: 'in-V', value: '1' }, { fill: 'in-I', value: '1' }, { fill: 'in-R', value: '1' }, { click: 'calc' }], expect: [{ error: '请恰好填写其中两项' }] },
  { name: 'resistors in parallel', steps: [{ fill: 'resistors', value: '100, 100, 1k' }, { select: 'network', value: 'parallel' }, { click: 'network-calc' }], expect: [{ role: 'network-result', equals: '总电阻 = 47.62 Ω' }] },
];
