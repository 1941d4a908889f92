const k = (n) => `[data-k="${n}"]`;
export default [
  { name: 'WeChat on an iPhone', steps: [{ fill: 'input', value: 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_4 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148 MicroMessenger/8.0.47(0x18002f2c) NetType/WIFI Language/zh_CN' }],
    expect: [{ role: k('browser'), equals: '微信内置浏览器 8.0.47' }, { role: k('os'), equals: 'iOS 17.4' }, { role: k('device'), equals: '手机' }, { role: k('model'), equals: 'iPhone' }] },
  { name: 'Edge is not taken for Chrome', steps: [{ fill: 'input', value: 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0.0.0 Safari/537.36 Edg/124.0.2478.51' }],
    expect: [{ role: k('browser'), equals: 'Microsoft Edge 124.0.2478.51' }, { role: k('os'), equals: 'Windows 10 / 11' }, { role: k('arch'), equals: 'x86-64' }] },
  { name: 'the machine\'s own UA is read', steps: [{ click: 'mine' }], expect: [{ role: k('browser'), contains: 'Chrom' }, { role: k('os'), contains: 'Linux' }] },
  { name: 'a crawler', steps: [{ fill: 'input', value: 'Mozilla/5.0 (compatible; Baiduspider/2.0; +http://www.baidu.com/search/spider.html)' }], expect: [{ role: k('bot'), equals: '是' }, { role: k('browser'), equals: '百度蜘蛛 2.0' }] },
  { name: 'empty input', steps: [{ fill: 'input', value: 'x' }, { fill: 'input', value: '' }], expect: [{ error: '请输入 User-Agent 字符串' }] },
];
