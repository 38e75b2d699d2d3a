// A data member that reports every change of its value to the external
// logger as an event record (owner type and address, member name, value):
//
//   TracedMember<LONGLONG> m_i64StoreSize{0, L"m_i64StoreSize", LogSeverityTrace, KV_LOG_CATEGORY, this,
//                                         L"CKVThumbnailIconStore"};
//
// Integers report as "0x%016llX / %lld"; wide strings report as themselves.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <utility>

#include "logger/KVRuntimeLoggerAPI.h"

namespace KVRuntimeLogger {

// The value texts of traced members.
std::wstring TracedValueText(LONGLONG llValue);
inline std::wstring TracedValueText(std::integral auto value) { return TracedValueText(static_cast<LONGLONG>(value)); }
inline std::wstring TracedValueText(const std::wstring& strValue) { return strValue; }

// Sends one event record through the thread's logger, when it has one.
void ReportTracedMember(LONG lSeverity, const std::wstring& strCategory, const std::wstring& strOwnerType,
                        LONGLONG llOwnerAddress, const std::wstring& strMember, const std::wstring& strValue);
// The number of the next copy of any traced member: 0, 1, 2 ... per process.
int NextTracedMemberCopyNumber();

template <class T>
class TracedMember {
 public:
  TracedMember(T value, LPCWSTR pszMember, LONG lSeverity, LPCWSTR pszCategory, const void* pOwner,
               LPCWSTR pszOwnerType)
      : m_value(std::move(value)),
        m_lSeverity(lSeverity),
        m_strCategory(pszCategory ? pszCategory : L""),
        m_strMember(pszMember ? pszMember : L""),
        m_strOwnerType(pszOwnerType ? pszOwnerType : L""),
        m_llOwnerAddress(static_cast<LONGLONG>(reinterpret_cast<std::intptr_t>(pOwner))) {
    Report();
  }
  // A copy is a member of its own: " <copy N>" is added to the name.
  TracedMember(const TracedMember& other)
      : m_value(other.m_value),
        m_lSeverity(other.m_lSeverity),
        m_strCategory(other.m_strCategory),
        m_strMember(other.m_strMember + Format(L" <copy %d>", NextTracedMemberCopyNumber())),
        m_strOwnerType(other.m_strOwnerType),
        m_llOwnerAddress(other.m_llOwnerAddress) {
    Report();
  }
  // Assigning an equal value reports nothing.
  TracedMember& operator=(const T& value) {
    if (m_value == value) return *this;
    m_value = value;
    Report();
    return *this;
  }
  // Takes the other member's value only; name and owner stay.
  TracedMember& operator=(const TracedMember& other) { return *this = other.m_value; }

  const T& Get() const { return m_value; }
  operator const T&() const { return m_value; }
  const std::wstring& Name() const { return m_strMember; }

 private:
  void Report() const {
    if (!GetThreadLogger()) return;
    ReportTracedMember(m_lSeverity, m_strCategory, m_strOwnerType, m_llOwnerAddress, m_strMember,
                       TracedValueText(m_value));
  }

  T m_value;
  LONG m_lSeverity;
  std::wstring m_strCategory;
  std::wstring m_strMember;
  std::wstring m_strOwnerType;
  LONGLONG m_llOwnerAddress;  // sign-extended
};

}  // namespace KVRuntimeLogger
