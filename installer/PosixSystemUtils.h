/*
 * POSIX system services: time stamps, errno text, locale name and language, and dlopen loading.
 */
#pragma once

#include "ISystemUtils.h"

class PosixSystemUtils : public ISystemUtils {
public:
    constexpr PosixSystemUtils() = default;
    std::wstring getTimeStamp() override;
    std::wstring getLastErrorText() override;
    std::wstring getLocaleName() override;
    std::wstring getLanguage() override;
    std::unique_ptr<ILibraryHandle> loadLibrary(const std::wstring& path) override;
};
