import { definePlugin, h, button, errorLine, guarded, row, section } from '../../kit/index.js';
import { assess, ACTIVITY } from './logic.js';
import { numberField, selectField, readNumber, grid, stats, statGrid } from '../_common/form.js';

definePlugin({
  id: 'bmi-health-calc',
  render(body) {
    const height = numberField('身高（厘米）', { value: '170', role: 'height' });
    const weight = numberField('体重（千克）', { value: '65', role: 'weight' });
    const age = numberField('年龄', { value: '30', role: 'age' });
    const sex = selectField('性别', [['male', '男'], ['female', '女']], { role: 'sex' });
    const act = selectField('日常活动量', ACTIVITY.map(([f, l]) => [String(f), l]), { role: 'activity' });
    const err = errorLine();
    const [s1, s2, s3, s4] = stats(['BMI', 'bmi'], ['体重状况（中国标准）', 'category'], ['基础代谢 BMR（千卡/天）', 'bmr'], ['每日总消耗 TDEE（千卡）', 'tdee']);
    const range = h('p', { role: 'range', class: 'ql-tk-muted' });
    const run = () => guarded(err, () => {
      const r = assess({ heightCm: readNumber(height.input, '身高'), weightKg: readNumber(weight.input, '体重'), age: readNumber(age.input, '年龄'), sex: sex.input.value, activity: Number(act.input.value) });
      s1.set(r.bmi.toFixed(1)); s2.set(r.category); s3.set(String(r.bmr)); s4.set(String(r.tdee));
      range.textContent = `按此身高，正常体重范围约 ${r.normalRange[0]} – ${r.normalRange[1]} 千克（BMI 18.5–23.9）。`;
    });
    body.append(grid(height.el, weight.el, age.el, sex.el, act.el), row(button('计算', run, { role: 'calc' })), err.el, statGrid(s1, s2, s3, s4), range,
      section('参考', h('p', { class: 'ql-tk-muted', text: '中国成人标准：BMI < 18.5 偏瘦，18.5–23.9 正常，24–27.9 超重，≥ 28 肥胖。基础代谢按 Mifflin-St Jeor 公式估算，仅供参考，不构成医疗建议。' })));
  },
});
