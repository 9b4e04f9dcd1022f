/*
 * Answers the screen's width or height from the active backend; 0 for every other index.
 */
#include "platform/vcl/Metrics.h"

#include "platform/vcl/Backend.h"

int GetSystemMetrics(int index) {
    const SIZE screen = vcl::backend().screenSize();
    switch (index) {
    case SM_CXSCREEN:
        return screen.cx;
    case SM_CYSCREEN:
        return screen.cy;
    default:
        return 0;
    }
}
