/*
 * Builds one JSON object as text. Key writes a separating comma and the quoted key, and each Add
 * then appends that member's value, so members keep their call order and a repeated key is written
 * twice.
 */
#include "JsonLine.h"

#include <cstdio>

#include "platform/system/TextConversion.h"

std::string CJsonLine::Quote(std::string_view text) {
  std::string out = "\"";
  char escape[8];
  // Bytes that are no UTF-8 come back as U+DC80 to U+DCFF.
  for (const wchar_t c : WideFromUtf8(text)) {
    if (c >= 0xDC80 && c <= 0xDCFF) {
      std::snprintf(escape, sizeof escape, "\\udc%02x", static_cast<unsigned>(c) & 0xFF);
      out += escape;
    } else if (c == L'"' || c == L'\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      out += escape;
    } else {
      // Any other character is converted back to UTF-8 on its own.
      out += Utf8FromWide(std::wstring_view(&c, 1));
    }
  }
  return out + "\"";
}

void CJsonLine::Key(std::string_view key) {
  // Only the members after the first get a leading comma.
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
  // Always six decimals: for example, 0.25 is written as "0.250000".
  std::snprintf(text, sizeof text, "%.6f", number);
  m_members += text;
  return *this;
}

CJsonLine& CJsonLine::AddJson(std::string_view key, std::string_view json) {
  Key(key);
  // Appended as it is, so the caller must pass valid JSON.
  m_members.append(json);
  return *this;
}

void CJsonLine::Print() const {
  std::printf("%s\n", Text().c_str());
  // Flushed so that a reader on a pipe gets each line as soon as it is printed.
  std::fflush(stdout);
}
