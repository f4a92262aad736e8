#pragma once

#include "ILocalizationResource.h"

// The Russian table, language code "ru".
class LocalizationResource_Ru : public ILocalizationResource {
public:
    std::wstring getLanguageCode() override;
    void loadMessages(std::map<std::string, const char*>& messages) override;
};
