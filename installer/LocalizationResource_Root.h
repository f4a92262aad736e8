/*
 * Declares the catalogue that LocalizationSupport also falls back to when no language code
 * matches.
 */
#pragma once

#include "ILocalizationResource.h"

// English table ("en").
class LocalizationResource_Root : public ILocalizationResource {
public:
    std::wstring getLanguageCode() override;
    void loadMessages(std::map<std::string, const char*>& messages) override;
};
