// Placeholder until the local server lands.
int main() { return 0; }
