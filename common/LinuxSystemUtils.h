/*
 * Declares the Linux implementation of the system-utility interface.
 */
#pragma once

#include "ISystemUtils.h"

class LinuxSystemUtils : public ISystemUtils {
public:
    std::wstring getTimeStamp() override;
    std::wstring getLastErrorText() override;
    std::wstring getLocaleName() override;
    std::wstring getLanguage() override;
    std::shared_ptr<ILibraryHandle> loadLibrary(const std::wstring& path) override;
};
