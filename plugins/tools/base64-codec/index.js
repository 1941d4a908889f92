import { definePlugin, ioPanes, button, errorLine, guarded } from '../../kit/index.js';
import { MODES, convert } from './logic.js';

definePlugin({
  id: 'base64-codec',
  render(body) {
    const io = ioPanes({ inputPlaceholder: '输入要编码或解码的文本…' });
    const err = errorLine();
    for (const [mode, label] of MODES) {
      io.actions.append(button(label, () => guarded(err, () => { io.output.value = convert(mode, io.input.value); }),
        { variant: mode.endsWith('decode') ? 'ghost' : 'primary', role: mode }));
    }
    body.append(io.el, err.el);
  },
});
