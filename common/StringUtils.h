#pragma once

#include <string>
#include <vector>

class FileContent;

// UTF-8 <-> wide text through iconv. None of these throws for bad input: a
// conversion that cannot run gives an empty string, and at an invalid or
// incomplete sequence the text converted up to that point is returned.
std::wstring utf8ToWide(const char* text);
std::wstring toWide(const char* text);
std::wstring toWide(const std::string& text);
std::string wideToUtf8(const std::wstring& text);
std::string toUtf8(const std::wstring& text);
std::string toUtf8(const wchar_t* text);

// Strict variants for outside text that names a path, process or option:
// true only when the whole text is valid UTF-8 (and then result holds all of
// it); false when the text would be cut.
bool isValidUtf8(const char* text);
bool utf8ToWideStrict(const char* text, std::wstring& result);

std::wstring toWString(long value);
std::wstring toWString(unsigned long value);
std::wstring toWString(long long value);
std::wstring toWString(unsigned long long value);

// Non-empty lines of the content (LF, CRLF and CR end a line); rewrites the
// content's carriage returns to line feeds.
std::vector<std::wstring> splitLines(FileContent& content);
// Fields between delimiters, empty ones included (no trailing empty field).
std::vector<std::wstring> split(const std::wstring& text, wchar_t delimiter);
// Without leading and trailing blanks and tabs.
std::wstring trim(const std::wstring& text);
// Without leading and trailing blanks, tabs, CR and LF: for values that may
// come with line ends (JVM options, launcher.yml values).
std::wstring trimWithLineEnds(const std::wstring& text);
std::string trimWithLineEnds(const std::string& text);
std::wstring replaceChar(const std::wstring& text, wchar_t from, wchar_t to);

// Outside text (a path, a name, an argument) made fit to be shown in a
// message: no control character reaches a terminal raw, so a name cannot
// move the cursor, recolour or retitle the terminal, or start a line of its
// own. Line feed, carriage return and tab become \n, \r and \t; other C0
// characters and DEL become \xNN, C1 characters \uNNNN (upper-case
// hexadecimal). Everything else is kept, the backslash included, so escaping
// a text twice gives what escaping it once gives.
std::wstring escapeControlCharacters(const std::wstring& text);
