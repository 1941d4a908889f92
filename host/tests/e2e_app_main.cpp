// The program as the end-to-end tests start it: the same start-up, plus the test-only
// --start-page switch for pages of their own. Never shipped.
int quillet_main(int argc, char** argv, bool test_build);
int main(int argc, char** argv) { return quillet_main(argc, argv, true); }
