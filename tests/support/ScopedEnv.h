#pragma once

#include <string>

namespace testsupport {

// Sets (or, with a null value, unsets) an environment variable for a scope;
// the old value or its absence comes back at the end.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name;
    std::string saved;
    bool wasSet;
};

} // namespace testsupport
