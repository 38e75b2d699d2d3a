// CJsonLine: one JSON object on one line, for the tool's --json output. Keys
// keep the order they were added in. Text is taken as the bytes of a file
// name or message: valid UTF-8 stays as it is, and each byte that is not
// UTF-8 becomes the escape \udcXX (as Python's "surrogateescape" reads and
// writes such names), so no name is lost or changed.
#pragma once

#include <string>
#include <string_view>

class CJsonLine {
 public:
  CJsonLine& Add(std::string_view key, std::string_view text);
  CJsonLine& Add(std::string_view key, const char* text) { return Add(key, std::string_view(text)); }
  CJsonLine& Add(std::string_view key, long long number);
  CJsonLine& Add(std::string_view key, double number);
  // A value that is JSON already (an object of numbers, say).
  CJsonLine& AddJson(std::string_view key, std::string_view json);

  std::string Text() const { return "{" + m_members + "}"; }
  // Writes the object and a line break to stdout, at once.
  void Print() const;

  // A JSON string literal of the text, quotes included.
  static std::string Quote(std::string_view text);

 private:
  void Key(std::string_view key);

  std::string m_members;
};
