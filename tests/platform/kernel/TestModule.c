/* A module with one exported entry, loaded by the kernel tests. */
int fabtest_answer(int x) { return x * 2 + 1; }
