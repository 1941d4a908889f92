// HTTP status codes (RFC 9110 and friends) and common headers, in Chinese.
export const STATUS = [
  [100, 'Continue', '继续发送请求体'], [101, 'Switching Protocols', '切换协议（如升级为 websocket 连接）'], [103, 'Early Hints', '提前提示要预加载的资源'],
  [200, 'OK', '请求成功'], [201, 'Created', '已创建新资源'], [202, 'Accepted', '已接受，稍后处理'], [203, 'Non-Authoritative Information', '内容经代理修改'], [204, 'No Content', '成功但无返回内容'],
  [205, 'Reset Content', '成功，客户端应重置视图'], [206, 'Partial Content', '返回部分内容（断点续传、Range 请求）'], [207, 'Multi-Status', '多状态（WebDAV）'], [304, 'Not Modified', '资源未修改，使用缓存'],
  [300, 'Multiple Choices', '有多个可选资源'], [301, 'Moved Permanently', '永久重定向（可能改为 GET）'], [302, 'Found', '临时重定向（可能改为 GET）'], [303, 'See Other', '请用 GET 访问另一个地址'],
  [307, 'Temporary Redirect', '临时重定向，保持方法与请求体'], [308, 'Permanent Redirect', '永久重定向，保持方法与请求体'],
  [400, 'Bad Request', '请求格式错误'], [401, 'Unauthorized', '未认证：需要登录或令牌无效'], [402, 'Payment Required', '需要付费（保留）'], [403, 'Forbidden', '已认证但无权访问'],
  [404, 'Not Found', '资源不存在'], [405, 'Method Not Allowed', '不支持该请求方法'], [406, 'Not Acceptable', '无法提供 Accept 要求的格式'], [407, 'Proxy Authentication Required', '需要代理认证'],
  [408, 'Request Timeout', '请求超时'], [409, 'Conflict', '与资源当前状态冲突（如版本冲突）'], [410, 'Gone', '资源已永久删除'], [411, 'Length Required', '缺少 Content-Length'],
  [412, 'Precondition Failed', '前提条件（If-Match 等）不满足'], [413, 'Content Too Large', '请求体过大'], [414, 'URI Too Long', 'URL 过长'], [415, 'Unsupported Media Type', '不支持的请求体类型'],
  [416, 'Range Not Satisfiable', '请求的范围无效'], [417, 'Expectation Failed', 'Expect 头无法满足'], [418, "I'm a teapot", '我是茶壶（愚人节彩蛋）'], [421, 'Misdirected Request', '请求发到了错误的服务器'],
  [422, 'Unprocessable Content', '格式正确但语义错误（如表单校验失败）'], [423, 'Locked', '资源被锁定（WebDAV）'], [425, 'Too Early', '拒绝可能被重放的早期数据'], [426, 'Upgrade Required', '需要升级协议'],
  [428, 'Precondition Required', '要求条件请求'], [429, 'Too Many Requests', '请求过多，被限流'], [431, 'Request Header Fields Too Large', '请求头过大'], [451, 'Unavailable For Legal Reasons', '因法律原因不可用'],
  [500, 'Internal Server Error', '服务器内部错误'], [501, 'Not Implemented', '服务器不支持该功能'], [502, 'Bad Gateway', '网关从上游收到无效响应'], [503, 'Service Unavailable', '服务暂不可用（过载或维护）'],
  [504, 'Gateway Timeout', '网关等待上游超时'], [505, 'HTTP Version Not Supported', '不支持该 HTTP 版本'], [507, 'Insufficient Storage', '存储空间不足（WebDAV）'], [508, 'Loop Detected', '检测到循环'],
  [511, 'Network Authentication Required', '需要网络认证（如公共 Wi-Fi 登录页）'],
].map(([code, phrase, desc]) => ({ code, phrase, desc })).sort((a, b) => a.code - b.code);

export const CLASSES = { 1: '1xx 信息', 2: '2xx 成功', 3: '3xx 重定向', 4: '4xx 客户端错误', 5: '5xx 服务器错误' };

export const HEADERS = [
  ['Accept', '请求', '客户端可接受的内容类型'], ['Accept-Encoding', '请求', '可接受的压缩方式（gzip、br）'], ['Accept-Language', '请求', '首选语言'], ['Authorization', '请求', '认证凭据（如 Bearer 令牌）'],
  ['Cache-Control', '通用', '缓存策略（no-store、max-age 等）'], ['Connection', '通用', '连接管理（keep-alive、close）'], ['Content-Disposition', '响应', '内联显示或作为附件下载'], ['Content-Encoding', '通用', '内容的压缩方式'],
  ['Content-Length', '通用', '消息体字节数'], ['Content-Security-Policy', '响应', '限制页面可加载的资源，防 XSS'], ['Content-Type', '通用', '消息体的媒体类型与字符集'], ['Cookie', '请求', '发送已保存的 Cookie'],
  ['ETag', '响应', '资源版本标识，配合 If-None-Match 做缓存校验'], ['Expires', '响应', '过期时间（旧式缓存）'], ['Host', '请求', '目标主机与端口'], ['If-Modified-Since', '请求', '条件请求：自某时间后是否修改'],
  ['If-None-Match', '请求', '条件请求：ETag 是否变化'], ['Last-Modified', '响应', '资源最后修改时间'], ['Location', '响应', '重定向目标或新建资源地址'], ['Origin', '请求', '发起跨域请求的源'],
  ['Access-Control-Allow-Origin', '响应', 'CORS：允许访问的源'], ['Access-Control-Allow-Methods', '响应', 'CORS：允许的方法'], ['Access-Control-Allow-Headers', '响应', 'CORS：允许的请求头'],
  ['Range', '请求', '请求部分内容（断点续传）'], ['Referer', '请求', '来源页面地址'], ['Referrer-Policy', '响应', '控制 Referer 发送策略'], ['Retry-After', '响应', '多久后重试（429、503）'],
  ['Server', '响应', '服务器软件信息'], ['Set-Cookie', '响应', '设置 Cookie（Secure、HttpOnly、SameSite）'], ['Strict-Transport-Security', '响应', 'HSTS：强制使用 HTTPS'], ['Upgrade', '通用', '升级协议（如 websocket）'],
  ['User-Agent', '请求', '客户端软件标识'], ['Vary', '响应', '缓存按哪些请求头区分'], ['WWW-Authenticate', '响应', '401 时说明认证方式'], ['X-Content-Type-Options', '响应', 'nosniff：禁止猜测内容类型'],
  ['X-Forwarded-For', '请求', '经代理时的原始客户端 IP'], ['X-Frame-Options', '响应', '禁止被嵌入 iframe（防点击劫持）'],
].map(([name, kind, desc]) => ({ name, kind, desc }));

export function searchStatus(q) {
  const s = String(q ?? '').trim().toLowerCase();
  if (!s) return STATUS;
  if (/^[1-5]xx$/.test(s)) return STATUS.filter((x) => String(x.code)[0] === s[0]);
  if (/^\d{3}$/.test(s) && (Number(s) < 100 || Number(s) > 599)) throw new Error('HTTP 状态码范围为 100–599');
  return STATUS.filter((x) => `${x.code} ${x.phrase} ${x.desc} ${CLASSES[String(x.code)[0]]}`.toLowerCase().includes(s));
}

export function searchHeaders(q) {
  const s = String(q ?? '').trim().toLowerCase();
  return s ? HEADERS.filter((x) => `${x.name} ${x.desc}`.toLowerCase().includes(s)) : HEADERS;
}
