/*
 * Turns script text into SRegScriptRoot trees in three passes. Replace makes every %NAME%
 * substitution on the raw text, Tokenize splits the result into quoted and unquoted tokens, and a
 * recursive descent over the tokens (ParseRoot, ParseKey, ParseBody, ParseValue) builds the keys.
 * Because substitution comes before tokenizing, a replacement's spaces or quotes become part of
 * the script's syntax, so text meant to stay inside a quoted token must have its quotes doubled,
 * as CRegObject::Quote does.
 */
#include "platform/com/registrar/RegParser.h"

#include <algorithm>
#include <cwctype>

#include "platform/com/WinError.h"
#include "platform/registry/RegText.h"
#include "platform/registry/Registry.h"

namespace {

// The registrar's abbreviations of the hives.
std::optional<std::wstring> HiveName(std::wstring_view name) {
  static constexpr std::pair<const wchar_t*, const wchar_t*> kHives[] = {
      {L"HKCR", L"HKEY_CLASSES_ROOT"}, {L"HKCU", L"HKEY_CURRENT_USER"}, {L"HKLM", L"HKEY_LOCAL_MACHINE"},
      {L"HKU", L"HKEY_USERS"},         {L"HKCC", L"HKEY_CURRENT_CONFIG"}};
  for (const auto& [shortName, fullName] : kHives)
    if (RegText::EqualsNoCase(name, shortName) || RegText::EqualsNoCase(name, fullName)) return fullName;
  return std::nullopt;
}

// A DWORD in decimal or, after "0x", hexadecimal; nothing else.
std::optional<DWORD> ParseNumber(const std::wstring& text) {
  // The "0x" or "0X" prefix marks hexadecimal only with at least one digit after it: "0x" alone is
  // read as decimal and fails at the x.
  const bool hex = text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X');
  const std::size_t start = hex ? 2 : 0;
  if (text.size() == start) return std::nullopt;
  unsigned long long value = 0;
  for (std::size_t i = start; i < text.size(); ++i) {
    // iswxdigit admits the letters a-f; in decimal the second test rejects them, so "1a" fails.
    if (!std::iswxdigit(text[i]) || (!hex && !std::iswdigit(text[i]))) return std::nullopt;
    const unsigned digit = std::iswdigit(text[i]) ? text[i] - L'0' : (std::towlower(text[i]) - L'a' + 10);
    value = value * (hex ? 16 : 10) + digit;
    // The check runs after each digit, so the 64-bit accumulator cannot overflow: "4294967295"
    // passes, while "4294967296" and "0x100000000" fail.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<DWORD>(value);
}

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

}  // namespace

HRESULT CRegParser::Parse(std::wstring_view script, const Replacements& replacements,
                          std::vector<SRegScriptRoot>* pRoots) {
  if (!pRoots) return E_POINTER;
  pRoots->clear();
  const std::optional<std::wstring> text = Replace(script, replacements);
  if (!text) return DISP_E_EXCEPTION;
  std::optional<std::vector<SToken>> tokens = Tokenize(*text);
  if (!tokens) return DISP_E_EXCEPTION;
  CRegParser parser(std::move(*tokens));
  while (!parser.AtEnd()) {
    SRegScriptRoot root;
    // Roots parsed before a failure stay in *pRoots, so callers go by the HRESULT, not by the
    // vector.
    if (!parser.ParseRoot(&root)) return DISP_E_EXCEPTION;
    pRoots->push_back(std::move(root));
  }
  return S_OK;
}

std::optional<std::wstring> CRegParser::Replace(std::wstring_view script, const Replacements& replacements) {
  std::wstring out;
  out.reserve(script.size());
  for (std::size_t i = 0; i < script.size(); ++i) {
    if (script[i] != L'%') {
      out += script[i];
      continue;
    }
    const std::size_t end = script.find(L'%', i + 1);
    if (end == std::wstring_view::npos) return std::nullopt;
    const std::wstring_view name = script.substr(i + 1, end - i - 1);
    i = end;
    // "%%" gives an empty name and stands for a single %.
    if (name.empty()) {
      out += L'%';
      continue;
    }
    auto it = std::find_if(replacements.begin(), replacements.end(),
                           [&](const auto& entry) { return RegText::EqualsNoCase(entry.first, name); });
    // A placeholder with no given replacement fails the whole script rather than staying in the
    // text.
    if (it == replacements.end()) return std::nullopt;
    out += it->second;
  }
  return out;
}

std::optional<std::vector<CRegParser::SToken>> CRegParser::Tokenize(std::wstring_view text) {
  std::vector<SToken> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    if (IsSpace(text[i])) {
      ++i;
      continue;
    }
    SToken token;
    // Inside quotes, "''" yields one quote and white space is kept: 'it''s here' gives the token
    // it's here.
    if (text[i] == L'\'') {
      token.quoted = true;
      for (++i;; ++i) {
        if (i >= text.size()) return std::nullopt;  // an unterminated quote
        if (text[i] != L'\'') {
          token.text += text[i];
          continue;
        }
        if (i + 1 < text.size() && text[i + 1] == L'\'') {
          token.text += L'\'';
          ++i;
          continue;
        }
        ++i;
        break;
      }
    } else {
      while (i < text.size() && !IsSpace(text[i])) token.text += text[i++];
    }
    tokens.push_back(std::move(token));
  }
  return tokens;
}

bool CRegParser::ParseRoot(SRegScriptRoot* pRoot) {
  std::wstring name;
  if (!Next(&name)) return false;
  std::optional<std::wstring> hive = HiveName(name);
  if (!hive) return false;
  pRoot->hive = *hive;
  if (!Accept(L"{")) return false;
  while (!Accept(L"}")) {
    SRegScriptKey key;
    // "val" is only allowed in a key's body; at root level it fails the parse, as does running out
    // of tokens before "}".
    if (AtEnd() || Peek(L"val") || !ParseKey(&key)) return false;
    pRoot->keys.push_back(std::move(key));
  }
  return true;
}

bool CRegParser::ParseKey(SRegScriptKey* pKey) {
  if (Accept(L"NoRemove"))
    pKey->rule = RegKeyRule::NoRemove;
  else if (Accept(L"ForceRemove"))
    pKey->rule = RegKeyRule::ForceRemove;
  else if (Accept(L"Delete"))
    pKey->rule = RegKeyRule::Delete;
  // The name must be a single path part, because RegisterKey and UnregisterKey join names with a
  // backslash; an empty quoted name '' is refused too.
  if (!Next(&pKey->name) || pKey->name.empty() || pKey->name.find(L'\\') != std::wstring::npos) return false;
  if (Accept(L"=")) {
    RegValue value;
    if (!ParseValue(&value)) return false;
    pKey->defaultValue = std::move(value);
  }
  return !Accept(L"{") || ParseBody(pKey);
}

// What lies between a key's braces, after the opening one.
bool CRegParser::ParseBody(SRegScriptKey* pKey) {
  while (!Accept(L"}")) {
    if (AtEnd()) return false;
    // Keywords match only unquoted tokens, so a subkey literally named val, NoRemove or Delete
    // must be written in quotes.
    if (Accept(L"val")) {
      SRegScriptValue value;
      if (!Next(&value.name) || !Accept(L"=") || !ParseValue(&value.value)) return false;
      pKey->values.push_back(std::move(value));
      continue;
    }
    SRegScriptKey subkey;
    if (!ParseKey(&subkey)) return false;
    pKey->subkeys.push_back(std::move(subkey));
  }
  return true;
}

bool CRegParser::ParseValue(RegValue* pValue) {
  std::wstring text;
  if (Accept(L"s")) {
    if (!Next(&text)) return false;
    pValue->type = REG_SZ;
    pValue->text = std::move(text);
    return true;
  }
  if (Accept(L"d")) {
    if (!Next(&text)) return false;
    std::optional<DWORD> number = ParseNumber(text);
    if (!number) return false;
    pValue->type = REG_DWORD;
    pValue->number = *number;
    return true;
  }
  return false;  // binary and multi-string values are not kept by this registry
}

bool CRegParser::Next(std::wstring* pToken) {
  if (AtEnd()) return false;
  // Only tokens exactly equal to {, } or = are refused, so a name such as the braced GUID in the
  // header's example passes as an ordinary token.
  const SToken& token = m_tokens[m_pos++];
  // A brace or "=" where a name or a value belongs ends the script's sense.
  if (!token.quoted && (token.text == L"{" || token.text == L"}" || token.text == L"=")) return false;
  *pToken = token.text;
  return true;
}

bool CRegParser::Peek(std::wstring_view word) const {
  return !AtEnd() && !m_tokens[m_pos].quoted && RegText::EqualsNoCase(m_tokens[m_pos].text, word);
}

bool CRegParser::Accept(std::wstring_view word) {
  if (!Peek(word)) return false;
  ++m_pos;
  return true;
}
