#pragma once

#include <map>
#include <string>

// One message table: IDS key -> static UTF-8 printf text.
class ILocalizationResource {
public:
    virtual std::wstring getLanguageCode() = 0;
    virtual void loadMessages(std::map<std::string, const char*>& messages) = 0;

protected:
    ~ILocalizationResource() = default;
};
