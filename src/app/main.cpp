#include "app/Startup.h"

// The utility takes no arguments.
int main() {
    return RunConfiguration();
}
