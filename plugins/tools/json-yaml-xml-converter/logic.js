// JSON, YAML and XML converted into each other through a plain value.
import { load, dump } from 'js-yaml';
import { XMLParser, XMLBuilder, XMLValidator } from 'fast-xml-parser';

const XML_OPTS = { ignoreAttributes: false, attributeNamePrefix: '@_', format: true, indentBy: '  ', suppressEmptyNode: true };

export function readValue(format, text) {
  if (!String(text).trim()) throw new Error('请输入要转换的内容');
  if (format === 'json') {
    try { return JSON.parse(text); } catch (e) { throw new Error(`JSON 解析失败：${e.message}`); }
  }
  if (format === 'yaml') {
    try { return load(text); } catch (e) { throw new Error(`YAML 解析失败：${String(e.message).split('\n')[0]}`); }
  }
  if (format === 'xml') {
    const ok = XMLValidator.validate(text);
    if (ok !== true) throw new Error(`XML 解析失败：第 ${ok.err.line} 行：${ok.err.msg}`);
    return new XMLParser({ ...XML_OPTS, parseTagValue: true }).parse(text);
  }
  throw new Error('未知格式');
}

export function writeValue(format, value, { root = 'root' } = {}) {
  if (format === 'json') return JSON.stringify(value, null, 2);
  if (format === 'yaml') return dump(value, { lineWidth: -1 });
  if (format === 'xml') {
    if (value === null || typeof value !== 'object') throw new Error('只有对象或数组才能转换为 XML');
    const keys = Object.keys(value).filter((k) => !k.startsWith('?'));
    const wrapped = Array.isArray(value) || keys.length !== 1 ? { [root]: Array.isArray(value) ? { item: value } : value } : value;
    return new XMLBuilder(XML_OPTS).build(wrapped).trim();
  }
  throw new Error('未知格式');
}

export function convert(from, to, text) {
  return writeValue(to, readValue(from, text));
}
