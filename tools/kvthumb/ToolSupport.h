// Small pieces the kvthumb commands share: text conversion, result reporting,
// COM start-up, media type detection and writing a picture out.
#pragma once

#include <string>

#include "platform/com/Com.h"

std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);

// "0x80004005 Unspecified error" for a failed result.
std::string DescribeResult(HRESULT hr);
// Prints "kvthumb: WHAT failed: 0x%08X DESCRIPTION" on stderr, followed by
// "; REASON" when a reason is given.
void PrintFailure(const std::string& what, HRESULT hr, const std::string& reason = {});
// Prints "kvthumb: WHAT failed: REASON" on stderr, for a failure the tool
// found before calling the component.
void PrintRefusal(const std::string& what, const std::string& reason);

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

// The folder of the component this tool was built with, ending in '/': the
// tool's own folder in a build tree, else the installed component folder
// (found from the tool's folder); empty when neither holds
// libKVThumbnailIconsGen.so.
std::string ComponentFolder();

// Creates one of the component's classes as any client does, through
// CoCreateInstance: the component the registry names, else (not registered)
// side by side through the manifest in ComponentFolder(). Commands that need
// no component never load it.
HRESULT CreateComponentObject(REFCLSID rclsid, REFIID riid, void** ppv);
template <class T>
HRESULT CreateComponentObject(REFCLSID rclsid, CComPtr<T>& p) {
  return CreateComponentObject(rclsid, T::kIID, reinterpret_cast<void**>(&p));
}

// True, after printing "kvthumb: WHAT failed: not a regular file", when the
// URI names a local folder, FIFO or device: reading one would block or fail,
// so commands refuse it before the component opens it.
bool RefuseNonRegularSource(const std::string& what, const std::string& uri);

// Copies the picture from the stream's current position to the path a user
// named ("-" is stdout; see COutputFile). On failure prints
// "kvthumb COMMAND: ERROR" on stderr and returns false.
bool WritePicture(const char* command, IStream* pStream, const std::string& path);

// The textual media type the extractor routes a file on
// ("CONTAINER.JPEG{IMAGE.JPEG}"); empty when it cannot be told.
std::string DetectMediaType(const std::string& uri);

class CJsonLine;
// The outcome fields of a --json line: "code" ("0x%08X"), "reason" (the
// code's text and, after "; ", the explanation; empty on success) and "time"
// (seconds).
void AddOutcome(CJsonLine& line, HRESULT hr, const std::string& strExplanation, double dSeconds);

// Parses a decimal or 0x-prefixed number; false when it is not one.
bool ParseLong(const std::string& text, long long& value);
