// BMI against the Chinese adult reference (WS/T 428), basal metabolic rate by Mifflin–St Jeor,
// daily energy need by activity level.
export const ACTIVITY = [
  [1.2, '久坐（几乎不运动）'], [1.375, '轻度活动（每周 1–3 天）'], [1.55, '中度活动（每周 3–5 天）'], [1.725, '高度活动（每周 6–7 天）'], [1.9, '极高（体力劳动或每天训练）'],
];

export function checkBody({ heightCm, weightKg, age, sex }) {
  if (!(heightCm >= 50 && heightCm <= 260)) throw new Error('身高需在 50 到 260 厘米之间');
  if (!(weightKg >= 10 && weightKg <= 400)) throw new Error('体重需在 10 到 400 千克之间');
  if (age !== undefined && !(Number.isInteger(age) && age >= 18 && age <= 120)) throw new Error('年龄需为 18 到 120 的整数（本标准适用于成年人）');
  if (sex !== undefined && !['male', 'female'].includes(sex)) throw new Error('请选择性别');
}

export function bmi(heightCm, weightKg) {
  const m = heightCm / 100;
  return weightKg / (m * m);
}

export function bmiCategory(v) {
  if (v < 18.5) return '偏瘦';
  if (v < 24) return '正常';
  if (v < 28) return '超重';
  return '肥胖';
}

export function bmr({ heightCm, weightKg, age, sex }) {
  return 10 * weightKg + 6.25 * heightCm - 5 * age + (sex === 'male' ? 5 : -161);
}

export function assess({ heightCm, weightKg, age, sex, activity = 1.2 }) {
  checkBody({ heightCm, weightKg, age, sex });
  const v = bmi(heightCm, weightKg);
  const m = heightCm / 100;
  const b = bmr({ heightCm, weightKg, age, sex });
  return {
    bmi: Math.round(v * 10) / 10,
    category: bmiCategory(v),
    normalRange: [Math.round(18.5 * m * m * 10) / 10, Math.round(23.9 * m * m * 10) / 10],
    bmr: Math.round(b),
    tdee: Math.round(b * activity),
  };
}
