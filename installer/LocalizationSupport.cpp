/*
 * Chooses one language table, copies its texts into this object's map and answers lookups by key.
 * getMessage reads whichever catalogue processCatalogue holds, and getInstance throws an internal
 * error until one exists. Unknown keys come back as the key itself.
 */
#include "LocalizationSupport.h"

#include <cstdarg>
#include <cwctype>

#include "IOsUtilsFactory.h"
#include "LauncherException.h"
#include "LocalizationResource_Root.h"
#include "LocalizationResource_Ru.h"

namespace {

// Set by the first catalogue constructed and never cleared.
LocalizationSupport* processCatalogue = nullptr;

const std::wstring LANGUAGE_OPTION = L"-Duser.language=";

} // namespace

LocalizationSupport::LocalizationSupport(const std::wstring& language) {
    LocalizationResource_Root english;
    LocalizationResource_Ru russian;
    std::map<std::wstring, ILocalizationResource*> tables;
    tables[english.getLanguageCode()] = &english;
    tables[russian.getLanguageCode()] = &russian;

    // English is the default whenever the explicit or system language matches no table.
    ILocalizationResource* chosen = &english;
    if (!language.empty()) {
        auto found = tables.find(language);
        if (found != tables.end()) {
            chosen = found->second;
        }
    } else {
        // With no explicit language, the full locale name is tried before the bare language.
        ISystemUtils* systemUtils = IOsUtilsFactory::getInstance()->getSystemUtils();
        auto found = tables.find(systemUtils->getLocaleName());
        if (found == tables.end()) {
            found = tables.find(systemUtils->getLanguage());
        }
        if (found != tables.end()) {
            chosen = found->second;
        }
    }
    chosen->loadMessages(messages);
    // Later objects still fill their own map, but they never replace the registered one.
    if (processCatalogue == nullptr) {
        processCatalogue = this;
    }
}

LocalizationSupport::~LocalizationSupport() {
    messages.clear();
}

LocalizationSupport& LocalizationSupport::getInstance() {
    if (processCatalogue == nullptr) {
        throw makeInternalError(L"LocalizationSupport was not initialized.");
    }
    return *processCatalogue;
}

std::wstring LocalizationSupport::findMessage(const char* key) const {
    auto found = messages.find(std::string(key));
    if (found == messages.end()) {
        return toWide(key);
    }
    return utf8ToWide(found->second);
}

std::wstring LocalizationSupport::getMessage(const char* key) {
    return getInstance().findMessage(key);
}

std::wstring getLanguageFromJvmOptions(const std::vector<std::wstring>& jvmOptions) {
    for (const std::wstring& option : jvmOptions) {
        const size_t position = option.find(LANGUAGE_OPTION);
        if (position == std::wstring::npos) {
            continue;
        }
        const size_t start = position + LANGUAGE_OPTION.size();
        size_t end = start;
        // E.g. "-Dx=1 -Duser.language=ru -Dy=2" yields "ru": the value runs to the next whitespace
        // or the option's end, and only the first option holding the marker counts.
        while (end < option.size() && !std::iswspace(static_cast<wint_t>(option[end]))) {
            ++end;
        }
        return option.substr(start, end - start);
    }
    return std::wstring();
}

namespace localization_detail {

std::wstring formatText(const std::wstring& format, size_t capacity, ...) {
    std::wstring buffer(capacity, L'\0');
    va_list values;
    va_start(values, capacity);
    // capacity includes the terminator; output that doesn't fit makes vswprintf return a negative
    // count, giving an empty string rather than a truncated one.
    const int written = std::vswprintf(&buffer[0], capacity, format.c_str(), values);
    va_end(values);
    if (written < 0) {
        return std::wstring();
    }
    return buffer.substr(0, static_cast<size_t>(written));
}

} // namespace localization_detail
