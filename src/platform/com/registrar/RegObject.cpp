/*
 * Applies parsed registration scripts to the registry file. Run parses the whole script first,
 * then makes a single Update in which RegisterKey or UnregisterKey walks each root's keys depth
 * first, starting from the hive's full name.
 */
#include "platform/com/registrar/RegObject.h"

#include <algorithm>

#include "platform/com/WinError.h"
#include "platform/registry/RegText.h"

namespace {

void RegisterKey(CRegDocument& doc, const std::wstring& parent, const SRegScriptKey& key) {
  const std::wstring path = parent + L"\\" + key.name;
  // Deleting before CreateKey gives a ForceRemove key a fresh tree, so subkeys and values left by
  // an earlier registration do not survive.
  if (key.rule == RegKeyRule::Delete || key.rule == RegKeyRule::ForceRemove) doc.DeleteTree(path, false);
  if (key.rule == RegKeyRule::Delete) return;
  doc.CreateKey(path);
  if (key.defaultValue) doc.SetValue(path, L"", *key.defaultValue);
  for (const SRegScriptValue& value : key.values) doc.SetValue(path, value.name, value.value);
  for (const SRegScriptKey& subkey : key.subkeys) RegisterKey(doc, path, subkey);
}

void UnregisterKey(CRegDocument& doc, const std::wstring& parent, const SRegScriptKey& key) {
  const std::wstring path = parent + L"\\" + key.name;
  if (key.rule == RegKeyRule::Delete || !doc.KeyExists(path)) return;
  if (key.rule == RegKeyRule::ForceRemove) {
    doc.DeleteTree(path, false);
    return;
  }
  // Subkeys go first so that the HasSubkeys test below sees what they left behind.
  for (const SRegScriptKey& subkey : key.subkeys) UnregisterKey(doc, path, subkey);
  if (key.rule == RegKeyRule::NoRemove) return;
  for (const SRegScriptValue& value : key.values) doc.DeleteValue(path, value.name);
  // The key is deleted even if it still holds values the script did not name; only a remaining
  // subkey keeps it.
  if (!doc.HasSubkeys(path)) doc.DeleteTree(path, false);
}

}  // namespace

std::wstring CRegObject::Quote(std::wstring_view text) {
  std::wstring out;
  for (wchar_t c : text) {
    out += c;
    if (c == L'\'') out += L'\'';
  }
  return out;
}

void CRegObject::AddReplacement(std::wstring_view key, std::wstring_view item) {
  // The map itself orders names with case, so entries that match without regard to case are erased
  // first; otherwise "MODULE" and "Module" could both stay, and Replace would use whichever sorts
  // first.
  std::erase_if(m_replacements, [&](const auto& entry) { return RegText::EqualsNoCase(entry.first, key); });
  m_replacements.emplace(std::wstring(key), std::wstring(item));
}

HRESULT CRegObject::Run(std::wstring_view script, bool bRegister) {
  std::vector<SRegScriptRoot> roots;
  HRESULT hr = CRegParser::Parse(script, m_replacements, &roots);
  if (FAILED(hr)) return hr;
  const LONG result = m_file.Update([&](CRegDocument& doc, bool* pbChanged) {
    for (const SRegScriptRoot& root : roots)
      for (const SRegScriptKey& key : root.keys)
        bRegister ? RegisterKey(doc, root.hive, key) : UnregisterKey(doc, root.hive, key);
    *pbChanged = true;
    return ERROR_SUCCESS;
  });
  return HRESULT_FROM_WIN32(result);
}
