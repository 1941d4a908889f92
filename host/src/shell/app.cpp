// Placeholder until the GTK shell lands.
int quillet_main(int, char**) { return 0; }
