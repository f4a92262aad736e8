/*
 * Accepts either version spelling, whatever name the switch displays.
 */
#include "CliVersionSwitch.h"

#include "LauncherCliConstants.h"

bool CliVersionSwitch::matches(const std::wstring& token) const {
    return token == CLI_VERSION_LONG || token == CLI_VERSION_SHORT;
}
