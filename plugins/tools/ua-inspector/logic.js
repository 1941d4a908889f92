// User-Agent parsing by ordered rules: the first matching rule wins, so browsers built on
// Chromium (Edge, Opera, QQ, WeChat…) are listed before Chrome, and Chrome before Safari.
const BROWSERS = [
  ['微信内置浏览器', /MicroMessenger\/([\d.]+)/], ['企业微信', /wxwork\/([\d.]+)/], ['钉钉', /DingTalk\/([\d.]+)/], ['飞书', /Lark\/([\d.]+)/],
  ['QQ 浏览器', /(?:MQQBrowser|QQBrowser)\/([\d.]+)/], ['QQ 内置浏览器', /\bQQ\/([\d.]+)/], ['UC 浏览器', /UC?Browser\/([\d.]+)/], ['夸克', /Quark\/([\d.]+)/],
  ['百度 App', /baiduboxapp\/([\d.]+)/], ['支付宝', /AlipayClient\/([\d.]+)/], ['搜狗浏览器', /(?:SE [\d.]+ MetaSr|SogouMobileBrowser)\/?([\d.]*)/], ['360 浏览器', /(?:QihooBrowser|360SE|360EE)\/?([\d.]*)/],
  ['华为浏览器', /HuaweiBrowser\/([\d.]+)/], ['小米浏览器', /MiuiBrowser\/([\d.]+)/], ['三星浏览器', /SamsungBrowser\/([\d.]+)/], ['Vivaldi', /Vivaldi\/([\d.]+)/], ['Yandex', /YaBrowser\/([\d.]+)/],
  ['Microsoft Edge', /Edg(?:e|A|iOS)?\/([\d.]+)/], ['Opera', /(?:OPR|Opera)\/([\d.]+)/], ['Brave', /Brave\/([\d.]+)/], ['Firefox', /(?:Firefox|FxiOS)\/([\d.]+)/],
  ['Chrome', /(?:Chrome|CriOS)\/([\d.]+)/], ['Chromium', /Chromium\/([\d.]+)/], ['Safari', /Version\/([\d.]+).*Safari\//], ['Internet Explorer', /(?:MSIE |Trident\/.*rv:)([\d.]+)/],
];
const BOTS = [['Googlebot', /Googlebot\/?([\d.]*)/], ['Bingbot', /bingbot\/([\d.]+)/], ['百度蜘蛛', /Baiduspider\/?([\d.]*)/], ['搜狗蜘蛛', /Sogou web spider\/([\d.]+)/], ['360 蜘蛛', /360Spider/],
  ['YandexBot', /YandexBot\/([\d.]+)/], ['DuckDuckBot', /DuckDuckBot\/([\d.]+)/], ['字节跳动蜘蛛', /Bytespider/], ['GPTBot', /GPTBot\/([\d.]+)/], ['curl', /^curl\/([\d.]+)/], ['Wget', /^Wget\/([\d.]+)/],
  ['Python requests', /python-requests\/([\d.]+)/], ['Go HTTP 客户端', /Go-http-client\/([\d.]+)/], ['Postman', /PostmanRuntime\/([\d.]+)/], ['Headless Chrome（自动化）', /HeadlessChrome\/([\d.]+)/], ['通用爬虫', /(bot|crawler|spider|scrapy|headless)/i]];

const WINDOWS = { '10.0': '10 / 11', '6.3': '8.1', '6.2': '8', '6.1': '7', '6.0': 'Vista', '5.1': 'XP', '5.2': 'XP x64' };

function os(ua) {
  let m;
  if ((m = /HarmonyOS[ /]?([\d.]*)/i.exec(ua)) || (m = /OpenHarmony ([\d.]+)/.exec(ua))) return ['HarmonyOS 鸿蒙', m[1] || ''];
  if ((m = /Windows Phone(?: OS)? ([\d.]+)/.exec(ua))) return ['Windows Phone', m[1]];
  if ((m = /Windows NT ([\d.]+)/.exec(ua))) return ['Windows', WINDOWS[m[1]] || m[1]];
  if ((m = /(?:iPhone|CPU) OS ([\d_]+)/.exec(ua))) return [/iPad/.test(ua) ? 'iPadOS' : 'iOS', m[1].replace(/_/g, '.')];
  if ((m = /Android ([\d.]+)/.exec(ua))) return ['Android', m[1]];
  if ((m = /Mac OS X ([\d_.]+)/.exec(ua))) return ['macOS', m[1].replace(/_/g, '.')];
  if (/CrOS/.test(ua)) return ['ChromeOS', ''];
  if (/Ubuntu/.test(ua)) return ['Ubuntu Linux', ''];
  if (/Linux/.test(ua)) return ['Linux', ''];
  return ['未知', ''];
}

function engine(ua) {
  let m;
  if ((m = /Gecko\/\d+.*(?:Firefox|FxiOS)\/([\d.]+)/.exec(ua)) || (m = /rv:([\d.]+)\) Gecko\//.exec(ua))) return ['Gecko', m[1]];
  if ((m = /Trident\/([\d.]+)/.exec(ua))) return ['Trident', m[1]];
  if (/Chrome\/|Chromium\//.test(ua) && !/iPhone|iPad/.test(ua)) return ['Blink', (/Chrome\/([\d.]+)/.exec(ua) || [])[1] || ''];
  if ((m = /AppleWebKit\/([\d.]+)/.exec(ua))) return ['WebKit', m[1]];
  if ((m = /Presto\/([\d.]+)/.exec(ua))) return ['Presto', m[1]];
  return ['未知', ''];
}

export function parseUA(text) {
  const ua = String(text ?? '').trim();
  if (!ua) throw new Error('请输入 User-Agent 字符串');
  const bot = BOTS.find(([, re]) => re.test(ua));
  const b = BROWSERS.find(([, re]) => re.test(ua));
  const [osName, osVersion] = os(ua);
  const [engName, engVersion] = engine(ua);
  let device = '桌面设备';
  if (/iPad|Tablet|Tab\b|SM-T|MatePad|Pad\b/.test(ua) || (/Android/.test(ua) && !/Mobile/.test(ua))) device = '平板';
  if (/Mobile|iPhone|iPod|Windows Phone|HarmonyOS.*Phone/.test(ua) && !/iPad/.test(ua)) device = '手机';
  if (/SmartTV|SMART-TV|HbbTV|AppleTV|Tizen.*TV|Android TV/i.test(ua)) device = '电视';
  if (bot) device = '爬虫 / 程序';
  const model = (/\(Linux; Android [\d.]+; ([^;)]+?)(?: Build\/[^;)]+)?\)/.exec(ua) || [])[1] || (/(iPhone|iPad|iPod|Macintosh)/.exec(ua) || [])[1] || '';
  return {
    browser: bot ? bot[0] : b ? b[0] : '未知', browserVersion: bot ? (bot[1].exec(ua) || [])[1] || '' : b ? (b[1].exec(ua) || [])[1] || '' : '',
    os: osName, osVersion, engine: engName, engineVersion: engVersion, device, model: model === 'K' ? '' : model, bot: Boolean(bot),
    arch: /x86_64|Win64|x64|amd64/i.test(ua) ? 'x86-64' : /arm64|aarch64/i.test(ua) ? 'ARM64' : /i[3-6]86|WOW64/.test(ua) ? 'x86（32 位）' : '',
  };
}
