// Conversion between the component's wide strings (UTF-32 wchar_t) and the
// UTF-8 text of file names, the command line and the log file.
#pragma once

#include <string>
#include <string_view>

// Bytes that are not UTF-8 become U+FFFD.
std::wstring WideFromUtf8(std::string_view text);
// Characters that are not Unicode scalar values become U+FFFD.
std::string Utf8FromWide(std::wstring_view text);
