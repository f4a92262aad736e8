/*
 * Builds a message catalogue from the table matching the system locale, and records the first one
 * built as the process-wide catalogue the static lookups use. Lookups of unknown keys fall back to
 * the key itself; a helper reads the language requested by JVM options.
 */
#include "LocalizationSupport.h"

#include <cctype>
#include <cwctype>

#include "ISystemUtils.h"
#include "LauncherException.h"
#include "LocalizationResource_Root.h"
#include "LocalizationResource_Ru.h"

namespace {

// Written once by the first catalogue, before any other thread exists.
LocalizationSupport* processCatalogue = nullptr;

} // namespace

LocalizationSupport::LocalizationSupport(ISystemUtils& systemUtils) {
    LocalizationResource_Root english;
    LocalizationResource_Ru russian;
    // The tables are locals: their pointers are used only to pick one and fill messages within
    // this constructor.
    std::map<std::wstring, ILocalizationResource*> tables;
    tables[english.getLanguageCode()] = &english;
    tables[russian.getLanguageCode()] = &russian;

    ILocalizationResource* chosen = &english;
    // The full locale name (say "ru_RU") is tried first, then the bare language ("ru"); when
    // neither matches, English stays chosen.
    auto found = tables.find(systemUtils.getLocaleName());
    if (found != tables.end()) {
        chosen = found->second;
    } else {
        found = tables.find(systemUtils.getLanguage());
        if (found != tables.end()) {
            chosen = found->second;
        }
    }
    chosen->loadMessages(messages);

    if (processCatalogue == nullptr) {
        processCatalogue = this;
    }
}

LocalizationSupport::~LocalizationSupport() {
    messages.clear();
}

LocalizationSupport& LocalizationSupport::getInstance() {
    if (processCatalogue == nullptr) {
        // Asking before any catalogue was constructed is an internal error, not a silent English
        // fallback.
        throw makeInternalError(L"LocalizationSupport was not initialized.");
    }
    return *processCatalogue;
}

std::wstring LocalizationSupport::findMessage(const char* key) const {
    auto found = messages.find(std::string(key));
    if (found != messages.end()) {
        return utf8ToWide(found->second);
    }
    // An unknown key is shown as its own text, so a missing message stays visible.
    return toWide(key);
}

std::wstring LocalizationSupport::getMessage(const char* key) {
    return getInstance().findMessage(key);
}

std::wstring getLanguageFromJvmOptions(const std::vector<std::wstring>& jvmOptions) {
    static const std::wstring marker = L"-Duser.language=";
    for (const std::wstring& option : jvmOptions) {
        // The marker may stand anywhere in the option; only the first option holding it counts,
        // even when its value is empty.
        size_t at = option.find(marker);
        if (at == std::wstring::npos) {
            continue;
        }
        size_t begin = at + marker.size();
        size_t end = begin;
        while (end < option.size() && !iswspace(static_cast<wint_t>(option[end]))) {
            ++end;
        }
        std::wstring value = option.substr(begin, end - begin);
        // Only ASCII capitals are lowered: "-Duser.language=RU -Xmx1g" gives "ru".
        for (wchar_t& c : value) {
            if (c >= L'A' && c <= L'Z') {
                c = static_cast<wchar_t>(c - L'A' + L'a');
            }
        }
        return value;
    }
    return std::wstring();
}
