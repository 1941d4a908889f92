import { test } from 'node:test';
import assert from 'node:assert/strict';
import { formatJson, minifyJson, minifyCss } from './logic.js';

test('JSON and CSS', () => {
  assert.equal(formatJson('{"a":[1,{"b":"x y"}]}'), '{\n  "a": [\n    1,\n    {\n      "b": "x y"\n    }\n  ]\n}');
  assert.equal(minifyJson('{ "a" : [ 1 , 2 ] }'), '{"a":[1,2]}');
  assert.throws(() => formatJson('{a:1}'), /JSON 语法错误/);
  assert.equal(minifyCss('/* c */\na  >  b ,  .x {\n  color : red ;\n  content: "a  /* b */  c";\n}\n@media (max-width: 600px) { .y { margin: 0 auto !important; } }'),
    'a>b,.x{color:red;content:"a  /* b */  c"}@media (max-width:600px){.y{margin:0 auto!important}}');
});
