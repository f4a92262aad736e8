#pragma once

#include <string>

// Local time now as "%04d/%02d/%02d-%02d:%02d:%02d.%03d" (milliseconds
// truncated), at most 23 characters.
std::string formatLocalTimeStamp();
