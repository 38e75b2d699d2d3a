#include "JsonLine.h"

#include <cstdio>

namespace {

// The length of the valid UTF-8 sequence at text[i], or 0 when none starts
// there (overlong forms, surrogates and values above U+10FFFF are invalid).
std::size_t Utf8SequenceAt(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  std::size_t n = 0;
  unsigned int code = 0;
  if ((lead & 0xE0) == 0xC0) {
    n = 2;
    code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    n = 3;
    code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    n = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  if (i + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  static constexpr unsigned int kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

std::string CJsonLine::Quote(std::string_view text) {
  std::string out = "\"";
  char escape[8];
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = Utf8SequenceAt(text, i);
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (n == 0) {
      std::snprintf(escape, sizeof escape, "\\udc%02x", c);
      out += escape;
      ++i;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out.append(text.substr(i, n));
    }
    i += n;
  }
  return out + "\"";
}

void CJsonLine::Key(std::string_view key) {
  if (!m_members.empty()) m_members += ',';
  m_members += Quote(key) + ':';
}

CJsonLine& CJsonLine::Add(std::string_view key, std::string_view text) {
  Key(key);
  m_members += Quote(text);
  return *this;
}

CJsonLine& CJsonLine::Add(std::string_view key, long long number) {
  Key(key);
  m_members += std::to_string(number);
  return *this;
}

CJsonLine& CJsonLine::Add(std::string_view key, double number) {
  Key(key);
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", number);
  m_members += text;
  return *this;
}

CJsonLine& CJsonLine::AddJson(std::string_view key, std::string_view json) {
  Key(key);
  m_members.append(json);
  return *this;
}

void CJsonLine::Print() const {
  std::printf("%s\n", Text().c_str());
  std::fflush(stdout);
}
