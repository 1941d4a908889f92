// Entry point: see shell/app.cpp for the start-up order.
int quillet_main(int argc, char** argv);
int main(int argc, char** argv) { return quillet_main(argc, argv); }
