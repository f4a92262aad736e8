#pragma once

#include <memory>

#include "YamlNode.h"

// Reads the YAML subset of launcher.yml: mappings of "key: value" lines,
// block sequences of "- item" lines, end-of-line comments, comment and blank
// lines, indentation by blanks. Lines end at LF, CR LF or a lone CR.
//
// text is the whole file ended by a NUL byte; reading stops at the first NUL.
// The nodes point into text, which must outlive the tree. Returns the first
// top-level node (the others follow it as siblings), or null when the text
// holds no entry and no item. A syntax error throws a LauncherException with
// exit code 2 whose message names the byte offset of the problem.
std::unique_ptr<YamlNode> parseYaml(const char* text);
