/* A resource library that lacks the entry point the union bitmap looks for. */
int ResourceLibraryVersion(void) { return 1; }
