// Readable names of result codes, graph event codes and GUIDs for log
// messages: the system's text of a code, and lookup tables that add a
// symbolic name to a key's own text.
#pragma once

#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "platform/com/Guid.h"

namespace KVRuntimeLogger {

// The system's text of a result code, without a trailing line break;
// "%08X <no error message>" for a code the system has no text for.
std::wstring GetSystemMessageText(HRESULT hr);

// "<code's system text> (E_FAIL (Generic error))" for a code of the table.
std::wstring DescribeHresult(HRESULT hr);
// "0x00000001 / 1 (EC_COMPLETE)" for an event of the table.
std::wstring DescribeDirectShowEvent(LONG lEventCode);
// The braced registry form; never looked up, never logged.
std::wstring DescribeGuid(REFGUID guid);

// The GUID order of the description tables (platform/com/Guid.h).
using ::GUIDLess;

// "Missing Description for <type>: <key text>" at severity 1, category
// "LOGGER_DESCRIPTIONS", when the thread has a logger.
void LogMissingDescription(LPCWSTR pszTableFunction, const std::wstring& strTypeName, const std::wstring& strKeyText);

// A table of descriptions over Key. Filled once, read-only afterwards, read
// by any thread without a lock.
template <class Key, class Less = std::less<Key>>
class CDescriptions {
 public:
  virtual ~CDescriptions() = default;

  // The key's own text, without a lookup.
  virtual std::wstring DescribeKey(const Key& key) const = 0;

  // Plain tables give the key's text; others add the description in
  // parentheses, or log that it is missing.
  std::wstring operator()(const Key& key) const {
    if (m_bPlain) return DescribeKey(key);
    const auto it = m_descriptions.find(key);
    if (it != m_descriptions.end()) return DescribeKey(key) + L" (" + it->second + L")";
    std::wstring strKeyText = DescribeKey(key);
    LogMissingDescription(m_pszTableFunction, m_strTypeName, strKeyText);
    return strKeyText;
  }

 protected:
  // pszTableFunction: the function name the missing-description line gives.
  CDescriptions(std::wstring strTypeName, bool bPlain, LPCWSTR pszTableFunction)
      : m_strTypeName(std::move(strTypeName)), m_bPlain(bPlain), m_pszTableFunction(pszTableFunction) {}

  void Add(const Key& key, std::wstring strDescription) { m_descriptions.emplace(key, std::move(strDescription)); }

 private:
  std::wstring m_strTypeName;
  std::map<Key, std::wstring, Less> m_descriptions;
  bool m_bPlain;
  LPCWSTR m_pszTableFunction;
};

class CHresultEventDescriptions final : public CDescriptions<LONG> {
 public:
  CHresultEventDescriptions();
  std::wstring DescribeKey(const LONG& key) const override { return GetSystemMessageText(key); }
};

class CDShowEventDescriptions final : public CDescriptions<LONG> {
 public:
  CDShowEventDescriptions();
  std::wstring DescribeKey(const LONG& key) const override;
};

class CGuidDescriptions final : public CDescriptions<GUID, GUIDLess> {
 public:
  CGuidDescriptions();
  std::wstring DescribeKey(const GUID& key) const override { return GuidToString(key); }
};

}  // namespace KVRuntimeLogger
