/* Stands in for the older platform family's resource library: reports the percentage of free
   system resources given in FABRISK_TEST_FREE_RESOURCES (100 when unset). */
#include <stdlib.h>

int MyGetFreeSystemResources32(int kind) {
    const char* value = getenv("FABRISK_TEST_FREE_RESOURCES");
    (void)kind;
    return value ? atoi(value) : 100;
}
