// Small pieces the kvthumb commands share: text conversion, result reporting,
// COM start-up and writing a stream out.
#pragma once

#include <string>

#include "platform/com/Com.h"

std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);

// "0x80004005 Unspecified error" for a failed result.
std::string DescribeResult(HRESULT hr);
// Prints "kvthumb: WHAT failed: 0x%08X DESCRIPTION" on stderr.
void PrintFailure(const std::string& what, HRESULT hr);

// Joins the multi-threaded apartment for the life of the object.
class CComApartment {
 public:
  CComApartment() : m_hr(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~CComApartment() {
    if (SUCCEEDED(m_hr)) CoUninitialize();
  }
  CComApartment(const CComApartment&) = delete;
  CComApartment& operator=(const CComApartment&) = delete;
  HRESULT Result() const { return m_hr; }

 private:
  HRESULT m_hr;
};

// Copies the stream from its current position to a file ("-" is stdout).
// Writes a temporary file next to the target and renames it into place, so a
// failed write never leaves a half-written picture.
HRESULT WriteStreamToFile(IStream* pStream, const std::string& path);

// Parses a decimal or 0x-prefixed number; false when it is not one.
bool ParseLong(const std::string& text, long long& value);
