// CSV and other managers' exports: parsing and import planning.
export {};
