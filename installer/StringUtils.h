#pragma once

#include <string>
#include <vector>

class FileContent;

// UTF-8 <-> wide text through iconv. Nothing throws: a conversion that cannot
// run gives "", an invalid or incomplete sequence ends the text converted so far.
std::wstring utf8ToWide(const char* text);
std::wstring toWide(const char* text);
std::wstring toWide(const std::string& text);
std::string wideToUtf8(const std::wstring& text);
std::string toUtf8(const std::wstring& text);
std::string toUtf8(const wchar_t* text);

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
// Outside text that names a path, a variable's value or an option is checked
// with these, since the lenient conversions above would cut it.
bool isValidUtf8(const char* text);
// true with the whole text converted when it is valid UTF-8; false (result
// then holds the text before the first invalid byte) otherwise.
bool utf8ToWideStrict(const char* text, std::wstring& result);
// The text for a message: valid UTF-8 as it is, every byte that is not part
// of a valid sequence as \xNN (two upper-case hexadecimal digits).
std::wstring toDisplayText(const char* text);
// Outside text made fit to be shown in a message: line feed, carriage return
// and tab as \n, \r and \t, other C0 characters and DEL as \xNN, C1
// characters as \uNNNN (upper-case hexadecimal); everything else, the
// backslash included, is kept, so escaping twice changes nothing more.
std::wstring escapeControlCharacters(const std::wstring& text);

// JNI's "modified UTF-8": U+0000 as C0 80 and characters outside the BMP as
// two three-byte surrogates. Lossless for every Unicode scalar value.
std::string toModifiedUtf8(const std::wstring& text);
// The reverse; a malformed sequence ends the text converted so far.
std::wstring modifiedUtf8ToWide(const char* text);

std::wstring toWString(long value);
std::wstring toWString(unsigned long value);

// Non-empty lines of the content; CR, LF and CRLF end lines. Rewrites the
// content's carriage returns to line feeds.
std::vector<std::wstring> splitLines(FileContent& content);
// Fields between delimiters the way std::getline reads them: empty fields
// stay, a trailing delimiter gives no extra field, "" gives no field.
std::vector<std::wstring> split(const std::wstring& text, wchar_t delimiter);
// Without leading and trailing blanks and tabs.
std::wstring trim(const std::wstring& text);
std::wstring replaceChar(const std::wstring& text, wchar_t from, wchar_t to);
// File mask to a POSIX basic regular expression: '*' becomes ".*", every
// other character is copied unchanged.
std::wstring wildcardToRegex(const std::wstring& mask);
