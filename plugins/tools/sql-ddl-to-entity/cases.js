const DDL = "CREATE TABLE `user_account` (\n  `id` bigint NOT NULL AUTO_INCREMENT,\n  `user_name` varchar(64) NOT NULL COMMENT '用户名',\n  `balance` decimal(10,2) DEFAULT NULL,\n  `created_at` datetime,\n  PRIMARY KEY (`id`),\n  KEY `idx_name` (`user_name`)\n) ENGINE=InnoDB;";
export default [
  { name: 'MySQL DDL to a Java class', steps: [{ fill: 'input', value: DDL }, { click: 'generate' }],
    expect: [{ role: 'output', equals: 'public class UserAccount {\n    private Long id;\n    /** 用户名 */\n    private String userName;\n    private BigDecimal balance;\n    private LocalDateTime createdAt;\n}' }] },
  { name: 'the same DDL to a TypeScript interface with optional nullable columns', steps: [{ select: 'lang', value: 'ts' }, { fill: 'input', value: DDL }, { click: 'generate' }],
    expect: [{ role: 'output', equals: 'export interface UserAccount {\n  id: number;\n  userName: string; // 用户名\n  balance?: string;\n  createdAt?: string;\n}' }] },
  { name: 'text without a table', steps: [{ fill: 'input', value: 'SELECT 1;' }, { click: 'generate' }], expect: [{ error: '没有找到 CREATE TABLE' }] },
];
