import { definePlugin, ioPanes, select, button, errorLine, guarded, row, field } from '../../kit/index.js';
import { parseDdl, generate } from './logic.js';

definePlugin({
  id: 'sql-ddl-to-entity',
  render(body) {
    const lang = select([['java', 'Java 类'], ['ts', 'TypeScript 接口'], ['go', 'Go 结构体'], ['python', 'Python dataclass']], { role: 'lang' });
    const io = ioPanes({ inputLabel: 'CREATE TABLE 语句', outputLabel: '实体代码', rows: 14,
      inputPlaceholder: "CREATE TABLE user_account (\n  id BIGINT PRIMARY KEY,\n  user_name VARCHAR(64) NOT NULL COMMENT '用户名'\n);" });
    const err = errorLine();
    io.actions.append(button('生成代码', () => guarded(err, () => { io.output.value = generate(parseDdl(io.input.value), lang.value); }), { role: 'generate' }));
    body.append(row(field('目标语言', lang)), io.el, err.el);
  },
});
