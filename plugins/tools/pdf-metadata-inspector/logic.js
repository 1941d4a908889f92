// Document information fields as shown and cleaned by the inspector.
export const FIELDS = [
  ['Title', '标题', 'getTitle', 'setTitle'], ['Author', '作者', 'getAuthor', 'setAuthor'], ['Subject', '主题', 'getSubject', 'setSubject'],
  ['Keywords', '关键词', 'getKeywords', 'setKeywords'], ['Creator', '创建软件', 'getCreator', 'setCreator'], ['Producer', 'PDF 生成器', 'getProducer', 'setProducer'],
  ['CreationDate', '创建时间', 'getCreationDate', 'setCreationDate'], ['ModDate', '修改时间', 'getModificationDate', 'setModificationDate'],
];

export function formatValue(v) {
  if (v === undefined || v === null || v === '') return '（无）';
  if (v instanceof Date) return Number.isNaN(v.getTime()) ? '（无效日期）' : v.toISOString().replace('T', ' ').replace(/\.\d+Z$/, ' UTC');
  return String(v);
}

// Which fields may reveal who made the file and with what: the ones a "clean" removes.
export const PRIVATE_FIELDS = ['Author', 'Creator', 'Producer', 'Keywords', 'Subject', 'CreationDate', 'ModDate'];
