#pragma once

// Text across JNI without loss. JNI's "UTF" calls speak modified UTF-8, in
// which a character outside the Basic Multilingual Plane is a surrogate pair
// of two 3-byte sequences and the zero character is C0 80; plain UTF-8 would
// be misread. Strings therefore cross as UTF-16 (NewString/GetStringChars),
// and names for FindClass and the ID lookups are encoded as modified UTF-8.

#include <jni.h>

#include <string>

// UTF-16 form of a wide text; characters above U+FFFF become surrogate pairs,
// invalid code points (surrogates, values above U+10FFFF) become U+FFFD.
std::u16string wideToUtf16(const std::wstring& text);
// Wide form of UTF-16 text; an unpaired surrogate becomes U+FFFD.
std::wstring utf16ToWide(const jchar* text, size_t length);

// Modified UTF-8 of a wide text, for FindClass and method or field lookups.
std::string wideToModifiedUtf8(const std::wstring& text);
// Modified UTF-8 of a UTF-8 text (unchanged when it is plain ASCII).
std::string utf8ToModifiedUtf8(const std::string& text);

// A new local Java string holding the text; null when the JVM could not
// create it (a Java exception is then pending).
jstring newJavaString(JNIEnv* env, const std::wstring& text);
// The characters of a Java string; empty for null. Returns false (and an
// empty text) when the characters cannot be obtained.
bool javaStringToWide(JNIEnv* env, jstring text, std::wstring& result);
