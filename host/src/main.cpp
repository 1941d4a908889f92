// Entry point of the shipped program: see shell/app.cpp for the start-up order.
int quillet_main(int argc, char** argv, bool test_build);
int main(int argc, char** argv) { return quillet_main(argc, argv, false); }
