/*
 * Saves a variable's value or absence in the constructor before changing it, and the destructor
 * restores exactly that state.
 */
#include "support/ScopedEnv.h"

#include <cstdlib>

namespace testsupport {

ScopedEnv::ScopedEnv(const char* name, const char* value) : name(name) {
    // old points into the environment, so it is copied into saved before setenv can change it.
    const char* old = std::getenv(name);
    wasSet = old != nullptr;
    if (wasSet) {
        saved = old;
    }
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

ScopedEnv::~ScopedEnv() {
    if (wasSet) {
        setenv(name.c_str(), saved.c_str(), 1);
    } else {
        unsetenv(name.c_str());
    }
}

} // namespace testsupport
