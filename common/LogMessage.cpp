/*
 * Joins items with the separator after each one: {"a","b"} with ", " gives "a, b, ".
 */
#include "LogMessage.h"

std::wstring joinStrings(const std::vector<std::wstring>& items, const wchar_t* separator) {
    std::wstring result;
    for (const std::wstring& item : items) {
        result += item;
        result += separator;
    }
    return result;
}
