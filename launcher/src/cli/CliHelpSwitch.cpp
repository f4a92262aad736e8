/*
 * Matches the three fixed help tokens rather than the switch's own name.
 */
#include "CliHelpSwitch.h"

#include "LauncherCliConstants.h"

bool CliHelpSwitch::matches(const std::wstring& token) const {
    return token == CLI_HELP_LONG || token == CLI_HELP_SHORT || token == CLI_HELP_QUESTION;
}
