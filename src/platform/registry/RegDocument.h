// The registry file's content: its keys as sections, each with its lines.
// Lines that are not understood are kept verbatim in their place; lines that
// are never changed are written back exactly as they were read.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/ComTypes.h"

struct RegValue {
  DWORD type = 0;     // REG_SZ or REG_DWORD
  std::wstring text;  // REG_SZ
  DWORD number = 0;   // REG_DWORD
};

class CRegDocument {
 public:
  // Called for each line that is skipped, with its 1-based number.
  using WarnFn = std::function<void(std::size_t lineNumber, std::string_view line, std::string_view why)>;

  static CRegDocument Parse(std::string_view text, const WarnFn& warn);
  std::string Serialize() const;

  // "A\\B\\" and "A\\\\B" both name A\B.
  static std::wstring NormalizePath(std::wstring_view path);

  // A path of one component is a hive, which always exists; a key exists
  // when it or a key below it has a section.
  bool KeyExists(std::wstring_view path) const;
  // Whether any key lies below path.
  bool HasSubkeys(std::wstring_view path) const;
  // False when the key existed already.
  bool CreateKey(std::wstring_view path);
  // Null when the key has no value of that name of an understood type.
  const RegValue* FindValue(std::wstring_view path, std::wstring_view name) const;
  void SetValue(std::wstring_view path, std::wstring_view name, const RegValue& value);
  bool DeleteValue(std::wstring_view path, std::wstring_view name);
  // Removes the keys below path and, unless bKeepKey, path itself; with
  // bKeepKey the key's values go too. False when path does not exist.
  bool DeleteTree(std::wstring_view path, bool bKeepKey);

 private:
  struct Entry {
    std::vector<std::string> raw;       // as read; empty for a value set since
    std::optional<std::wstring> name;   // the value's name when the line names one ("" for @)
    std::optional<RegValue> value;      // when the value's type is understood
  };
  struct Section {
    std::wstring path;                  // empty for a section that is not understood
    std::string rawHeader;              // as read; empty for a section added since
    std::vector<Entry> entries;
  };

  class Parser;

  Section* FindSection(std::wstring_view path);
  const Section* FindSection(std::wstring_view path) const;
  Section& SectionFor(std::wstring_view path);
  static std::string FormatEntry(const Entry& entry);
  static std::string FormatHeader(const Section& section);

  std::vector<std::string> m_preamble;  // lines before the first section, besides the signature
  std::vector<Section> m_sections;
};
