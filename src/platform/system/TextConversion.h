// Conversion between the component's wide strings (UTF-32 wchar_t) and the
// UTF-8 text of file names, the command line and the log file.
#pragma once

#include <string>
#include <string_view>

// Bytes that are not UTF-8 (a Latin-1 file name, say) become the lone
// surrogates U+DC80 to U+DCFF, one for each byte, so that any name the file
// system allows survives the round trip through a wide string.
std::wstring WideFromUtf8(std::string_view text);
// U+DC80 to U+DCFF become the bytes they stand for; other characters that are
// not Unicode scalar values become U+FFFD.
std::string Utf8FromWide(std::wstring_view text);
