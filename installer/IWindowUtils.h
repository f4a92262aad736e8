#pragma once

#include <string>

// Window-system access of the graphical installer (stubs in the console build).
class IWindowUtils {
public:
    // true when a display is reachable (GTK could be initialised).
    virtual bool isWindowManagerStarted() = 0;
    // Shows the modal error dialog; returns when it has been closed.
    virtual void showErrorDialog(const std::wstring& message) = 0;

protected:
    ~IWindowUtils() = default;
};
