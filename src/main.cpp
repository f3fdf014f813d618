// STUB: the program entry, wired up once the platform layer exists.
int main() { return 0; }
