/*
 * Implements the process-wide MIME dictionary on top of the probe cache and CanonicalMimeType.
 * GetMimeTypesFromStream sniffs the start of a stream and returns a newly allocated list holding
 * the sniffed type and, when it differs, its canonical spelling. CompareMimeTypes answers 1 when
 * two types are equal after canonicalization and 0 otherwise. Both methods catch every exception
 * and report it as no answer.
 */
#include "family/RoRezuVezo/MimeTypeDictionary.h"

#include <new>
#include <string>
#include <vector>

#include "family/RoRezuVezo/ContentSniffer.h"
#include "family/RoRezuVezo/FileVersion.h"
#include "family/RoRezuVezo/MimeTypeNames.h"
#include "family/RoRezuVezo/ProbeCache.h"
#include "family/RoRezuVezo/StreamHead.h"

namespace RoRezuVezo {
namespace {

// The candidates handed to the caller.
class CMimeTypeList final : public IVoStringContainer {
 public:
  // The list owns its strings, so the pointers from GetAt stay valid for the life of the list.
  explicit CMimeTypeList(std::vector<std::wstring> vecTypes) : m_vecTypes(std::move(vecTypes)) {}
  ULONG GetCount() const override { return static_cast<ULONG>(m_vecTypes.size()); }
  const wchar_t* GetAt(ULONG nIndex) const override {
    // Returns null for an index past the end.
    return nIndex < m_vecTypes.size() ? m_vecTypes[nIndex].c_str() : nullptr;
  }

 private:
  std::vector<std::wstring> m_vecTypes;
};

// ASCII text of a wide MIME type; false for anything else.
bool NarrowMimeType(const wchar_t* pszType, std::string& strType) {
  // Appends to strType and stops with false at the first non-ASCII character, leaving the text
  // partly filled.
  for (; *pszType; ++pszType) {
    if (*pszType > 0x7F) return false;
    strType.push_back(static_cast<char>(*pszType));
  }
  return true;
}

}  // namespace

CMimeTypeDictionary& CMimeTypeDictionary::Instance() {
  // Built on the first call.
  static CMimeTypeDictionary dictionary;
  return dictionary;
}

IVoStringContainer* CMimeTypeDictionary::GetMimeTypesFromStream(IStream* pStream) {
  try {
    std::vector<BYTE> vecHead;
    // A failed head read yields null. An empty head is passed on to the sniff here.
    if (FAILED(ReadStreamHead(pStream, CContentSniffer::kHeadSize, vecHead))) return nullptr;
    CFileVersion version;
    const bool bKnownFile = CFileVersion::OfStream(pStream, version);
    std::string strType;
    // Only S_OK counts, so any other success code also yields null.
    if (CProbeCache::Instance().SniffStream(pStream, vecHead, bKnownFile ? &version : nullptr, strType) != S_OK)
      return nullptr;
    // For example, "audio/x-wav" gives {"audio/x-wav", "audio/wav"}, while "audio/wav" gives only
    // itself.
    std::vector<std::wstring> vecTypes{WidenAscii(strType)};
    const std::string strCanonical = CanonicalMimeType(strType);
    if (strCanonical != strType) vecTypes.push_back(WidenAscii(strCanonical));
    return new CMimeTypeList(std::move(vecTypes));
  } catch (...) {
    return nullptr;
  }
}

LONG CMimeTypeDictionary::CompareMimeTypes(const wchar_t* pszFirst, const wchar_t* pszSecond) {
  // Two nulls compare equal, and one null against a string does not.
  if (!pszFirst || !pszSecond) return pszFirst == pszSecond ? 1 : 0;
  try {
    std::string strFirst, strSecond;
    if (!NarrowMimeType(pszFirst, strFirst) || !NarrowMimeType(pszSecond, strSecond))
      return std::wcscmp(pszFirst, pszSecond) == 0 ? 1 : 0;
    // For example, "Audio/MP3; x=1" and "audio/mpeg" both become "audio/mpeg" and compare equal.
    return CanonicalMimeType(strFirst) == CanonicalMimeType(strSecond) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace RoRezuVezo
