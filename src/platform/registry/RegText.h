// Text helpers of the registry file: UTF-8 conversion and name comparison.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace RegText {

// Null when the text holds no valid code point sequence (surrogates,
// values above U+10FFFF).
std::optional<std::string> ToUtf8(std::wstring_view text);
// Null when the bytes are not valid UTF-8.
std::optional<std::wstring> FromUtf8(std::string_view bytes);
// Key and value names compare without regard to ASCII case.
bool EqualsNoCase(std::wstring_view a, std::wstring_view b);

}  // namespace RegText
