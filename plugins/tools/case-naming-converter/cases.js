export default [
  { name: 'each line to snake_case', steps: [{ fill: 'input', value: 'getUserName\nXMLHttpRequest' }, { click: 'to-snake' }], expect: [{ role: 'output', equals: 'get_user_name\nxml_http_request' }] },
  { name: 'kebab to camelCase and the overview', steps: [{ fill: 'input', value: 'user-account-id' }, { click: 'to-camel' }],
    expect: [{ role: 'output', equals: 'userAccountId' }, { role: 'all-constant', equals: 'USER_ACCOUNT_ID' }, { role: 'all-pascal', equals: 'UserAccountId' }] },
];
