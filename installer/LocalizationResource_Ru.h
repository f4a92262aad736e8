/*
 * Declares the partial catalogue chosen only when the requested language, system locale name or
 * system language is "ru".
 */
#pragma once

#include "ILocalizationResource.h"

// Russian table ("ru").
class LocalizationResource_Ru : public ILocalizationResource {
public:
    std::wstring getLanguageCode() override;
    void loadMessages(std::map<std::string, const char*>& messages) override;
};
