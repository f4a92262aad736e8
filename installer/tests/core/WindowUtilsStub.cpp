// The programs supply the window utilities; the core tests run without a
// window system.
#include "PosixWindowUtils.h"

bool PosixWindowUtils::isWindowManagerStarted() {
    return false;
}

void PosixWindowUtils::showErrorDialog(const std::wstring&, int) {}
