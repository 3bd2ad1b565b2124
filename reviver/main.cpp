// Setup program.
int main() { return 0; }
