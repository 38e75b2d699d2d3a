/*
 * Parses text in the .reg format into a preamble and an ordered list of sections, and writes the
 * document back as text. The nested Parser splits the text into lines. ParseLine sends each line
 * to comment, header or value handling, and Keep adds the result to the current section, or to the
 * preamble before the first header. Entries that were read keep their raw lines, so Serialize
 * writes them back verbatim. Entries made by SetValue have no raw lines and are formatted from
 * their name and value. Sections with an empty path stand for headers that were not understood:
 * lookups skip them, but Serialize still writes them out with their lines.
 */
#include "platform/registry/RegDocument.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/registry/RegText.h"
#include "platform/registry/Registry.h"

namespace {

// Serialize always writes this first. The parser also accepts kOldSignature as the first non-blank
// line, and drops either one instead of keeping it.
constexpr std::string_view kSignature = "Windows Registry Editor Version 5.00";
constexpr std::string_view kOldSignature = "REGEDIT4";
// Removed from the front of the text before it is split into lines, so the signature check sees
// the signature itself.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Only spaces, tabs and CRs are stripped; other whitespace, such as a form feed, stays part of the
// text.
std::string_view Trim(std::string_view s) {
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Folds ASCII letters only and compares just the first prefix.size() characters, so "DWORD:2a"
// matches "dword:".
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(s[i]) != lower(prefix[i])) return false;
  }
  return true;
}

// Reads a quoted string with the .reg escapes \\ and \" from the front of s;
// s then starts after the closing quote. Null when it is not one.
std::optional<std::wstring> TakeQuoted(std::string_view& s) {
  // Example: `"a\"b"=x` yields a"b and leaves s as `=x`. A missing closing quote, any other escape
  // such as \n, or bytes that are not UTF-8 give null; in every null case s is left unchanged.
  if (s.empty() || s.front() != '"') return std::nullopt;
  std::string bytes;
  std::size_t i = 1;
  for (; i < s.size() && s[i] != '"'; ++i) {
    if (s[i] == '\\') {
      if (++i == s.size() || (s[i] != '\\' && s[i] != '"')) return std::nullopt;
    }
    bytes += s[i];
  }
  if (i == s.size()) return std::nullopt;
  s.remove_prefix(i + 1);
  return RegText::FromUtf8(bytes);
}

// 1 to 8 hexadecimal digits.
std::optional<DWORD> ParseDword(std::string_view s) {
  // More than 8 digits cannot fit in a DWORD, so they are refused rather than cut short. No "0x"
  // prefix or sign is accepted.
  if (s.empty() || s.size() > 8) return std::nullopt;
  DWORD v = 0;
  for (char c : s) {
    int digit = (c >= '0' && c <= '9') ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : -1;
    if (digit < 0) return std::nullopt;
    // Each digit adds four bits: "2a" gives 0x2, then 0x2a, which is 42.
    v = (v << 4) | static_cast<DWORD>(digit);
  }
  return v;
}

// Inverse of TakeQuoted: only backslash and quote are escaped, so reading the output back gives
// the same text.
std::string Escape(std::wstring_view text) {
  std::string utf8 = RegText::ToUtf8(text).value_or(std::string());
  std::string out = "\"";
  for (char c : utf8) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + '"';
}

// The character right after the prefix must be a backslash, so "A\B" lies below "A" but "AB" does
// not. Both sides are compared without ASCII case.
bool IsSameOrBelow(std::wstring_view candidate, std::wstring_view path) {
  if (candidate.size() == path.size()) return RegText::EqualsNoCase(candidate, path);
  return candidate.size() > path.size() && candidate[path.size()] == L'\\' &&
         RegText::EqualsNoCase(candidate.substr(0, path.size()), path);
}

// Like IsSameOrBelow, but a candidate equal to path does not count.
bool IsStrictlyBelow(std::wstring_view candidate, std::wstring_view path) {
  return candidate.size() > path.size() && IsSameOrBelow(candidate, path);
}

}  // namespace

// Reads the file line by line into a document.
class CRegDocument::Parser {
 public:
  // The lines are views into text, so text must outlive Run. m_warn is kept as a reference to the
  // caller's callback.
  Parser(std::string_view text, const WarnFn& warn) : m_warn(warn) {
    if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) text.remove_prefix(kUtf8Bom.size());
    // Lines are written back with LF endings: every CR before a line's LF
    // is part of its ending, so a rewrite of a rewrite changes nothing. The
    // newline that ends the file starts no line.
    for (std::size_t start = 0; start < text.size();) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(start, end - start);
      while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      m_lines.push_back(line);
      start = end + 1;
    }
  }

  // ParseLine moves m_next forward by itself: by one line, or by several when a value continues
  // over more lines.
  CRegDocument Run() {
    for (m_next = 0; m_next < m_lines.size();) ParseLine();
    return std::move(m_doc);
  }

 private:
  void ParseLine() {
    // 1-based, to match the numbers given to WarnFn.
    const std::size_t number = m_next + 1;
    std::string_view line = m_lines[m_next++];
    std::string_view trimmed = Trim(line);
    if (trimmed.empty()) return;
    // Only the first non-blank line is checked. If it is not a signature, it gets a warning and is
    // then parsed like any other line, so it is not lost.
    if (!m_bSignatureSeen) {
      m_bSignatureSeen = true;
      if (trimmed == kSignature || trimmed == kOldSignature) return;
      Warn(number, line, "the file does not start with \"Windows Registry Editor Version 5.00\"");
    }
    // Comments are kept as entries without a name, so value lookups never match them.
    if (trimmed.front() == ';') return Keep(Entry{{std::string(line)}, {}, {}});
    if (trimmed.front() == '[') return StartSection(number, line, trimmed);
    Section* pSection = Current();
    if (!pSection) {
      Warn(number, line, "a value outside any key");
      return Keep(Entry{{std::string(line)}, {}, {}});
    }
    // Lines under a header that was not understood are kept raw, with no parsing and no further
    // warning. The header already warned about them.
    if (pSection->path.empty()) return Keep(Entry{{std::string(line)}, {}, {}});
    ParseValue(number, line, trimmed);
  }

  // Deletion headers such as "[-A]", "[]" and headers without a closing bracket give no inner text
  // and take the branch for headers not understood. "[A\\B\\]" normalises to A\B.
  void StartSection(std::size_t number, std::string_view line, std::string_view trimmed) {
    std::optional<std::wstring> inner;
    if (trimmed.size() > 2 && trimmed.back() == ']' && trimmed[1] != '-')
      inner = RegText::FromUtf8(trimmed.substr(1, trimmed.size() - 2));
    std::wstring path = inner ? NormalizePath(*inner) : std::wstring();
    if (path.empty()) {
      // Its lines belong to no key we know; they are kept with it unread.
      Warn(number, line, "a key line that is not understood (its values are skipped too)");
      // A new unnamed section for each such header keeps the lines after it from joining the
      // previous key.
      m_doc.m_sections.push_back(Section{L"", std::string(line), {}});
      m_section = m_doc.m_sections.size() - 1;
      return;
    }
    // A key listed twice gathers its values in its first section.
    if (const Section* pFirst = m_doc.FindSection(path)) {
      // An index is stored instead of a pointer, because a later push_back may reallocate
      // m_sections.
      m_section = static_cast<std::size_t>(pFirst - m_doc.m_sections.data());
      return;
    }
    m_doc.m_sections.push_back(Section{std::move(path), std::string(line), {}});
    m_section = m_doc.m_sections.size() - 1;
  }

  // Example: `"Size"=dword:0000002a` gives the name Size and a REG_DWORD of 42. `@="x"` gives the
  // empty name for the default value.
  void ParseValue(std::size_t number, std::string_view line, std::string_view rest) {
    std::optional<std::wstring> name;
    if (rest.front() == '@') {
      name = std::wstring();
      rest.remove_prefix(1);
    } else {
      name = TakeQuoted(rest);
    }
    rest = Trim(rest);
    // A null name means the quoted name was malformed.
    if (!name || rest.empty() || rest.front() != '=') {
      Warn(number, line, "not a value line");
      return Keep(Entry{{std::string(line)}, {}, {}});
    }
    rest = Trim(rest.substr(1));
    Entry entry{{std::string(line)}, std::move(name), {}};
    // The raw line is kept even after a successful parse, so the value is written back verbatim
    // unless SetValue replaces it.
    if (std::optional<RegValue> value = ParseData(rest)) {
      entry.value = std::move(value);
    } else if (StartsWithNoCase(rest, "hex")) {
      // Another type: kept as it stands, with its continuation lines.
      while (Trim(entry.raw.back()).ends_with('\\') && m_next < m_lines.size())
        entry.raw.emplace_back(m_lines[m_next++]);
    } else {
      // The entry still names the value but has no RegValue. Because FindValue looks at the last
      // entry with a name, such a line hides any earlier readable line with the same name.
      Warn(number, line, "a value that is not understood");
    }
    Keep(std::move(entry));
  }

  // A quoted string may be followed only by whitespace. A dword needs 1 to 8 hex digits after
  // "dword:", and the prefix may be in any case. Everything else gives null.
  static std::optional<RegValue> ParseData(std::string_view data) {
    if (!data.empty() && data.front() == '"') {
      std::optional<std::wstring> text = TakeQuoted(data);
      if (!text || !Trim(data).empty()) return std::nullopt;
      return RegValue{REG_SZ, std::move(*text), 0};
    }
    if (StartsWithNoCase(data, "dword:")) {
      std::optional<DWORD> number = ParseDword(data.substr(6));
      if (number) return RegValue{REG_DWORD, {}, *number};
    }
    return std::nullopt;
  }

  // Null while m_section is still SIZE_MAX, which is before the first header.
  Section* Current() { return m_section < m_doc.m_sections.size() ? &m_doc.m_sections[m_section] : nullptr; }

  // Before the first header only the raw lines survive, in m_preamble. Their name and value are
  // dropped.
  void Keep(Entry entry) {
    if (Section* pSection = Current())
      pSection->entries.push_back(std::move(entry));
    else
      m_doc.m_preamble.insert(m_doc.m_preamble.end(), entry.raw.begin(), entry.raw.end());
  }

  // The callback is optional; an empty WarnFn silences warnings.
  void Warn(std::size_t number, std::string_view line, std::string_view why) {
    if (m_warn) m_warn(number, line, why);
  }

  const WarnFn& m_warn;
  std::vector<std::string_view> m_lines;
  std::size_t m_next = 0;
  bool m_bSignatureSeen = false;
  CRegDocument m_doc;
  std::size_t m_section = SIZE_MAX;  // index of the current section; none before the first
};

CRegDocument CRegDocument::Parse(std::string_view text, const WarnFn& warn) { return Parser(text, warn).Run(); }

// Example: "A\\\\B\\" gives "A", then skips the empty segment, then appends "\B", then skips the
// trailing empty segment. start may reach path.size(), and std::min turns npos into path.size(),
// so a last segment without a backslash is still reached.
std::wstring CRegDocument::NormalizePath(std::wstring_view path) {
  std::wstring out;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = std::min(path.find(L'\\', start), path.size());
    if (end > start) {
      if (!out.empty()) out += L'\\';
      out.append(path.substr(start, end - start));
    }
    start = end + 1;
  }
  return out;
}

// The first section that matches is returned, and sections that were not understood are skipped.
CRegDocument::Section* CRegDocument::FindSection(std::wstring_view path) {
  auto it = std::find_if(m_sections.begin(), m_sections.end(),
                         [&](const Section& s) { return !s.path.empty() && RegText::EqualsNoCase(s.path, path); });
  return it == m_sections.end() ? nullptr : &*it;
}

// Reuses the non-const search, which does not modify the document.
const CRegDocument::Section* CRegDocument::FindSection(std::wstring_view path) const {
  return const_cast<CRegDocument*>(this)->FindSection(path);
}

// A new section has an empty rawHeader, so FormatHeader builds its header from path. Appending may
// invalidate references to other sections.
CRegDocument::Section& CRegDocument::SectionFor(std::wstring_view path) {
  if (Section* pSection = FindSection(path)) return *pSection;
  return m_sections.emplace_back(Section{std::wstring(path), {}, {}});
}

// Example: "HKEY_CURRENT_USER" always exists. "HKEY_CURRENT_USER\Software" exists when a section
// "HKEY_CURRENT_USER\Software\X" exists, even though it has no section of its own.
bool CRegDocument::KeyExists(std::wstring_view path) const {
  if (path.find(L'\\') == std::wstring_view::npos) return true;
  return std::any_of(m_sections.begin(), m_sections.end(),
                     [&](const Section& s) { return !s.path.empty() && IsSameOrBelow(s.path, path); });
}

bool CRegDocument::HasSubkeys(std::wstring_view path) const {
  return std::any_of(m_sections.begin(), m_sections.end(),
                     [&](const Section& s) { return !s.path.empty() && IsStrictlyBelow(s.path, path); });
}

// A key implied by a section below it already counts as existing, so no section is added for it.
bool CRegDocument::CreateKey(std::wstring_view path) {
  if (KeyExists(path)) return false;
  SectionFor(path);
  return true;
}

// The pointer points into the section and stays valid only until the document changes. The last
// entry with the name decides, even when it has no value that is understood.
const RegValue* CRegDocument::FindValue(std::wstring_view path, std::wstring_view name) const {
  const Section* pSection = FindSection(path);
  if (!pSection) return nullptr;
  // As on import, the last line naming a value wins.
  for (auto it = pSection->entries.rbegin(); it != pSection->entries.rend(); ++it)
    if (it->name && RegText::EqualsNoCase(*it->name, name)) return it->value ? &*it->value : nullptr;
  return nullptr;
}

// Replaces the first matching entry where it stands and removes later ones with the same name, so
// the key keeps a single line for the name. The replacement has no raw lines, so it is formatted
// anew. The section is created if it is missing.
void CRegDocument::SetValue(std::wstring_view path, std::wstring_view name, const RegValue& value) {
  Section& section = SectionFor(path);
  const auto named = [&](const Entry& e) { return e.name && RegText::EqualsNoCase(*e.name, name); };
  auto first = std::find_if(section.entries.begin(), section.entries.end(), named);
  if (first == section.entries.end()) {
    section.entries.push_back(Entry{{}, std::wstring(name), value});
    return;
  }
  *first = Entry{{}, std::wstring(name), value};
  section.entries.erase(std::remove_if(first + 1, section.entries.end(), named), section.entries.end());
}

// Removes every entry with the name, including kept lines of other types. Returns true when at
// least one went.
bool CRegDocument::DeleteValue(std::wstring_view path, std::wstring_view name) {
  Section* pSection = FindSection(path);
  if (!pSection) return false;
  const std::size_t before = pSection->entries.size();
  std::erase_if(pSection->entries, [&](const Entry& e) { return e.name && RegText::EqualsNoCase(*e.name, name); });
  return pSection->entries.size() != before;
}

// Example: for path A\B, the sections A\B and A\B\C are removed but A\BC is not. With bKeepKey,
// SectionFor gives the key a section of its own, which it may have had only through its subkeys,
// so it still exists afterwards.
bool CRegDocument::DeleteTree(std::wstring_view path, bool bKeepKey) {
  if (!KeyExists(path)) return false;
  std::erase_if(m_sections, [&](const Section& s) {
    if (s.path.empty()) return false;
    return bKeepKey ? IsStrictlyBelow(s.path, path) : IsSameOrBelow(s.path, path);
  });
  if (bKeepKey) SectionFor(path).entries.clear();
  return true;
}

// Headers that were read, including those not understood, come back exactly as read.
std::string CRegDocument::FormatHeader(const Section& section) {
  if (!section.rawHeader.empty()) return section.rawHeader;
  return "[" + RegText::ToUtf8(section.path).value_or(std::string()) + "]";
}

std::string CRegDocument::FormatEntry(const Entry& entry) {
  std::string out;
  if (!entry.raw.empty()) {
    for (const std::string& line : entry.raw) out += line + '\n';
    // A kept value whose last line still asks for a continuation (the file
    // ended there) gets an empty line to end it, or it would swallow
    // whatever is written after it.
    if (Trim(entry.raw.back()).ends_with('\\')) out += '\n';
    return out;
  }
  // Entries without raw lines come only from SetValue, which always sets both the name and the
  // value.
  out = entry.name->empty() ? std::string("@") : Escape(*entry.name);
  out += '=';
  if (entry.value->type == REG_DWORD) {
    char digits[16];
    // Eight zero-padded lowercase hex digits: 42 becomes dword:0000002a.
    std::snprintf(digits, sizeof digits, "dword:%08x", entry.value->number);
    out += digits;
  } else {
    out += Escape(entry.value->text);
  }
  return out + '\n';
}

// Blank lines are not kept by the parser. Here every header gets one blank line before it, so
// rewriting a rewritten file gives the same text.
std::string CRegDocument::Serialize() const {
  std::string out(kSignature);
  out += '\n';
  for (const std::string& line : m_preamble) out += line + '\n';
  for (const Section& section : m_sections) {
    out += '\n' + FormatHeader(section) + '\n';
    for (const Entry& entry : section.entries) out += FormatEntry(entry);
  }
  return out;
}
