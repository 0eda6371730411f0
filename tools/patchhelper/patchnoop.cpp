// The smallest program image for the installation tests: installed, signed
// and started like the program, it only ends.
int main() { return 0; }
