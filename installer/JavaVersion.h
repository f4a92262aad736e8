#pragma once

#include <string>

class FileContent;

// Java major version buckets: 0 = not determined, 7 = 7 or older, 8, 9, 10,
// 11, and 12 = anything above 11. None of these functions throws for text it
// cannot read (it gives 0); failures of the file and process utilities
// propagate.

// From the home's release file, else from its bin/java -version.
int getJavaVersion(const std::wstring& javaHome);
// The last JAVA_VERSION=" line of <home>/release; 0 when there is none.
int getJavaVersionFromReleaseFile(const std::wstring& javaHome);
// The quoted text on the first line of `<home>/bin/java -version` output that
// contains ` version "`, the runtime's "Picked up ..." banners left aside; 0
// when there is none.
int getJavaVersionFromJavaExecutable(const std::wstring& javaHome);
// "1.8.0_292" -> 8, "11.0.2" -> 11, "9-ea" -> 9, "17" -> 12, "1.6" -> 7.
int parseJavaVersion(const std::wstring& versionText);
// The two readers without their file and process: the version in the content
// of a release file (its carriage returns become line feeds), and the version
// in the output of java -version.
int parseReleaseFileVersion(FileContent& releaseFile);
int parseJavaVersionOutput(const std::wstring& output);
// Leading decimal number to its bucket; no digits or out of range -> 0.
int toJavaMajorVersion(const std::wstring& numberText);
