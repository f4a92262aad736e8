#pragma once

#include <string>

// Window-system access of the graphical installer (stubs in the console build).
class IWindowUtils {
public:
    // true when a display is reachable (GTK could be initialised).
    virtual bool isWindowManagerStarted() = 0;
    // Shows the modal error dialog; returns when it has been closed. When the
    // display's connection is lost before or while the dialog shows, the
    // process ends with exitCodeIfDisplayLost (the message has already gone
    // to standard error).
    virtual void showErrorDialog(const std::wstring& message, int exitCodeIfDisplayLost) = 0;

protected:
    ~IWindowUtils() = default;
};
