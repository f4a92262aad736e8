#pragma once

#include "IWindowUtils.h"

// Implemented once per program: with GTK in the graphical build, as stubs in
// the console build. Has no data, so the factory can hold it statically.
class PosixWindowUtils : public IWindowUtils {
public:
    constexpr PosixWindowUtils() = default;
    bool isWindowManagerStarted() override;
    void showErrorDialog(const std::wstring& message, int exitCodeIfDisplayLost) override;
};
