#pragma once

#include "AbstractJavaResolver.h"

class LinuxJavaResolver : public AbstractJavaResolver {
public:
    // "java"
    std::wstring getJavaExecutableName() override;
};

// Resolves with a LinuxJavaResolver.
JavaInfo resolveJava();
