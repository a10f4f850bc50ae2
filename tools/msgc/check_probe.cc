// A small program whose check value the build records in the message file,
// so that the setup check can be tested against a real built executable.
int main() { return 0; }
