#pragma once

#include <map>
#include <string>

// One message table: IDS key -> UTF-8 printf format with %ls and %d.
// Tables are plain objects owned by whoever creates them (no virtual destructor).
class ILocalizationResource {
public:
    virtual std::wstring getLanguageCode() = 0;
    // Stores every key of the table into messages, overwriting present keys.
    virtual void loadMessages(std::map<std::string, const char*>& messages) = 0;

protected:
    ~ILocalizationResource() = default;
};
