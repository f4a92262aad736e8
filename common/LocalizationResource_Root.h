#pragma once

#include "ILocalizationResource.h"

// The English table, language code "en".
class LocalizationResource_Root : public ILocalizationResource {
public:
    std::wstring getLanguageCode() override;
    void loadMessages(std::map<std::string, const char*>& messages) override;
};
