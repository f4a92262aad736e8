#pragma once

#include <string>

#include "support/Files.h"

// Utilities shared by the JVM tests. Linking JvmTestSupport.cpp also creates
// the English message catalogue before the first test runs.

// A fresh empty directory under the system temporary directory.
std::string makeTempDir();
using testsupport::readFile;
using testsupport::writeFile;
// The first 16 bytes of an ELF header of the given class (1: 32-bit, 2: 64-bit).
std::string elfHeader(int elfClass);
// Opens the technical log in a new temporary directory; returns its path.
std::string startTestLog();
// Flushes the log and returns its content.
std::string readTestLog(const std::string& path);
// Number of times needle occurs in text.
size_t countOf(const std::string& text, const std::string& needle);
// Whether the log holds prefix followed by a quoted value that starts with a
// line feed (written as is or escaped as \n) and then with text.
bool hasRecordValue(const std::string& log, const std::string& prefix, const std::string& text);
