#pragma once

#include <string>

#include "ISystemUtils.h"
#include "LocalizationSupport.h"

// System utilities with a chosen locale, for choosing the message table.
class FakeSystemUtils : public ISystemUtils {
public:
    FakeSystemUtils(std::wstring localeName, std::wstring language)
        : localeName(std::move(localeName)), language(std::move(language)) {}

    std::wstring getTimeStamp() override { return L"2024/03/05-14:07:09.042"; }
    std::wstring getLastErrorText() override { return L"(0) fake"; }
    std::wstring getLocaleName() override { return localeName; }
    std::wstring getLanguage() override { return language; }
    std::shared_ptr<ILibraryHandle> loadLibrary(const std::wstring&) override { return nullptr; }

private:
    std::wstring localeName;
    std::wstring language;
};

// An English catalogue for tests that check English message texts.
inline void useEnglishCatalogue() {
    static FakeSystemUtils english(L"en_US", L"en");
    static LocalizationSupport* catalogue = nullptr;
    if (catalogue == nullptr) {
        catalogue = new LocalizationSupport(english);
    }
}
