// Wide text from fuzz bytes. The bytes are read as UTF-8 without checking it,
// so that short inputs and dictionary words stay readable while any code
// unit (surrogates, values past U+10FFFF, NUL) can still be reached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace KVFuzz {

// A lead byte takes as many continuation bytes as it announces (as far as they
// are there); a byte that cannot lead a sequence stands for itself.
std::wstring LenientWide(std::string_view bytes);

// The same with every character that is not a Unicode scalar value (and every
// NUL, CR and LF) replaced by U+FFFD: text a caller could store and read back.
std::wstring StorableWide(std::string_view bytes);

// The bytes before and after the first occurrence of separator; all of the
// bytes and nothing when there is none.
std::pair<std::string_view, std::string_view> SplitAt(std::string_view bytes, char separator);

inline std::string_view AsText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace KVFuzz
