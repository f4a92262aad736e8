#pragma once

#include <string>

#include "StringUtils.h"
#include "support/Files.h"
#include "support/TempDir.h"

// A temporary directory (see testsupport::TempDir) that also gives its paths
// as the wide strings the common classes take.
class TempDir : public testsupport::TempDir {
public:
    TempDir() : testsupport::TempDir("common-test") {}
    std::wstring wide(const std::string& name = "") const { return toWide(name.empty() ? path() : file(name)); }
};
