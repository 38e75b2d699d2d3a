// CRegParser: reads a registration script in the registrar's syntax into a
// tree of keys, after its replacements have been made.
//
//   HKCR
//   {
//     NoRemove CLSID
//     {
//       ForceRemove {…} = s 'Name'
//       {
//         val AppID = s '%APPID%'
//         InprocServer32 = s '%MODULE%' { val ThreadingModel = s 'Free' }
//       }
//     }
//   }
//
// Tokens are separated by white space; a token in single quotes may hold any
// character, a doubled quote standing for one. "%NAME%" is replaced by the
// value given for NAME (names without regard to case), "%%" by "%". Values
// are s 'text' (REG_SZ) or d 'number' (REG_DWORD, decimal or 0x hexadecimal).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/RegDocument.h"

enum class RegKeyRule { Normal, NoRemove, ForceRemove, Delete };

struct SRegScriptValue {
  std::wstring name;  // empty for the key's default value
  RegValue value;
};

struct SRegScriptKey {
  std::wstring name;
  RegKeyRule rule = RegKeyRule::Normal;
  std::optional<RegValue> defaultValue;
  std::vector<SRegScriptValue> values;  // the key's "val" lines
  std::vector<SRegScriptKey> subkeys;
};

// A root key: its hive's full name (HKEY_CLASSES_ROOT…) and its keys.
struct SRegScriptRoot {
  std::wstring hive;
  std::vector<SRegScriptKey> keys;
};

class CRegParser {
 public:
  // Names compare without regard to case.
  using Replacements = std::map<std::wstring, std::wstring>;

  // The script's roots, or DISP_E_EXCEPTION for text that is not a script
  // (and for a replacement that was not given).
  static HRESULT Parse(std::wstring_view script, const Replacements& replacements,
                       std::vector<SRegScriptRoot>* pRoots);

 private:
  // A quoted token is never a keyword or a brace.
  struct SToken {
    std::wstring text;
    bool quoted = false;
  };

  explicit CRegParser(std::vector<SToken> tokens) : m_tokens(std::move(tokens)) {}

  static std::optional<std::wstring> Replace(std::wstring_view script, const Replacements& replacements);
  static std::optional<std::vector<SToken>> Tokenize(std::wstring_view text);

  bool ParseRoot(SRegScriptRoot* pRoot);
  bool ParseBody(SRegScriptKey* pKey);
  bool ParseKey(SRegScriptKey* pKey);
  bool ParseValue(RegValue* pValue);
  bool Next(std::wstring* pToken);
  // Whether the next token is the unquoted word (keywords without regard to
  // case); Accept also consumes it.
  bool Peek(std::wstring_view word) const;
  bool Accept(std::wstring_view word);
  bool AtEnd() const { return m_pos >= m_tokens.size(); }

  std::vector<SToken> m_tokens;
  std::size_t m_pos = 0;
};
