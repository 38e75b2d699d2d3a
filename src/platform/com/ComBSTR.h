// CComBSTR: owns one BSTR.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/com/Bstr.h"

class CComBSTR {
 public:
  CComBSTR() = default;
  // A null pointer gives a null BSTR.
  CComBSTR(const wchar_t* psz) : m_str(psz ? SysAllocString(psz) : nullptr) {}
  CComBSTR(std::wstring_view s) : m_str(SysAllocStringLen(s.data(), static_cast<UINT>(s.size()))) {}
  CComBSTR(const std::wstring& s) : CComBSTR(std::wstring_view(s)) {}
  // Copy keeps a null source null rather than making an empty string.
  CComBSTR(const CComBSTR& o) : m_str(o.Copy()) {}
  CComBSTR(CComBSTR&& o) noexcept : m_str(std::exchange(o.m_str, nullptr)) {}
  ~CComBSTR() { SysFreeString(m_str); }

  CComBSTR& operator=(const CComBSTR& o) {
    // Copy-and-swap: the temporary's destructor frees the string that was held before.
    if (this != &o) CComBSTR(o).Swap(*this);
    return *this;
  }
  CComBSTR& operator=(CComBSTR&& o) noexcept {
    CComBSTR(std::move(o)).Swap(*this);
    return *this;
  }

  operator BSTR() const { return m_str; }
  // Gives the address of the held BSTR for out-parameters, without freeing what it holds.
  BSTR* operator&() { return &m_str; }
  UINT Length() const { return SysStringLen(m_str); }
  bool IsEmpty() const { return Length() == 0; }
  // A new BSTR with the same text, owned by the caller.
  BSTR Copy() const { return m_str ? SysAllocStringLen(m_str, SysStringLen(m_str)) : nullptr; }
  // The caller then owns the returned string and must free it.
  BSTR Detach() { return std::exchange(m_str, nullptr); }
  // Takes ownership of s and frees the string held before.
  void Attach(BSTR s) {
    SysFreeString(m_str);
    m_str = s;
  }
  void Empty() { Attach(nullptr); }
  // Reads by length, so embedded nulls are kept; a null BSTR gives an empty string.
  std::wstring ToWString() const { return m_str ? std::wstring(m_str, SysStringLen(m_str)) : std::wstring(); }
  void Swap(CComBSTR& o) noexcept { std::swap(m_str, o.m_str); }

  BSTR m_str = nullptr;
};
