// Entry point of zvk-installer and zvk-installer-cli: every argument goes,
// unchanged and in order, to the Java installer's main method.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "InstallerFlow.h"
#include "StringUtils.h"

int main(int argc, char** argv) {
    try {
        std::vector<std::wstring> arguments;
        int invalidArgument = 0;
        for (int i = 1; i < argc; ++i) {
            // A truncated argument must not reach the installer as if it were whole.
            if (invalidArgument == 0 && !isValidUtf8(argv[i])) {
                invalidArgument = i;
            }
            arguments.push_back(utf8ToWide(argv[i]));
        }
        return runInstaller(arguments, invalidArgument);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Unexpected error\n");
    }
    return 21;
}
