/*
 * Resolves an application's data folder from the product description document and a shell folder.
 * ResolveFolder gets the shell folder's path and finds the product line; FindProductLine loads the
 * document on first use and keeps the last line found. It then appends the line's per-user or
 * all-users FOLDERS entry and the application's folder, and optionally creates the result. Errors
 * are raised as CTarnSXSError with a code and a category; GetFolder turns them into HRESULTs.
 */
#include "appfolders/TarnAppFolders.h"

#include <tinyxml.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <vector>

#include "appfolders/TarnDescriptionDocuments.h"
#include "appfolders/TarnPath.h"
#include "appfolders/TarnSXSError.h"
#include "platform/shell/ShellDirectory.h"
#include "platform/shell/ShellFolders.h"
#include "platform/system/SystemError.h"
#include "platform/system/TextConversion.h"

namespace {

// Win32 error codes the resolver raises.
constexpr LONG kErrorFileNotFound = 2;
constexpr LONG kErrorNotEnoughMemory = 8;
constexpr LONG kErrorInvalidBlock = 9;
constexpr LONG kErrorInvalidData = 13;
constexpr LONG kErrorUnknownProduct = 1630;

// Buffer size for readlink; a path that fills the whole buffer is taken as cut off.
constexpr std::size_t kMaxExecutablePath = 32767;
constexpr const wchar_t kApplicationsRoot[] = L"APPLICATIONSROOT";

[[noreturn]] void Raise(LONG lCode, DWORD dwCategory) { throw CTarnSXSError(lCode, dwCategory); }

int IntAttribute(const TiXmlElement& element, const char* pszName) {
  int nValue = 0;
  // A missing or non-integer attribute reads as 0, so it matches a requested id of 0.
  return element.QueryIntAttribute(pszName, &nValue) == TIXML_SUCCESS ? nValue : 0;
}

}  // namespace

CTarnAppFolders::CTarnAppFolders(bool bCreateFolders) : m_bCreateFolders(bCreateFolders) {}

CTarnAppFolders::CTarnAppFolders(bool bCreateFolders, const char* pszDocument)
    : m_bCreateFolders(bCreateFolders), m_pszDocumentOverride(pszDocument) {}

CTarnAppFolders::~CTarnAppFolders() = default;

HRESULT CTarnAppFolders::GetFolder(LONG lId, std::wstring& strPath, void* hToken) {
  try {
    strPath = ResolveFolder(ShellFolderLocalAppData, 0, kApplicationsRoot, lId, hToken);
    return S_OK;
  } catch (const CTarnSXSError& error) {
    return error.ToHresult();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

std::wstring CTarnAppFolders::ResolveFolder(int nShellFolder, LONG lApplicationId, std::wstring strFolderKey,
                                            LONG lProductLine, void* hToken) {
  // Only an empty key with no application id falls back to the manifest's name, which may itself
  // come back empty.
  if (lApplicationId == 0 && strFolderKey.empty()) strFolderKey = GetApplicationNameFromManifest();

  std::wstring strShellFolder;
  const HRESULT hr = ShellFolders::GetFolderPath(nShellFolder, hToken, strShellFolder);
  if (FAILED(hr)) Raise(hr, CTarnSXSError::CategoryShell);

  const TiXmlElement& productLine = FindProductLine(lProductLine);
  const TiXmlElement* pFolders = productLine.FirstChildElement("FOLDERS");
  if (!pFolders) Raise(kErrorInvalidData, CTarnSXSError::CategoryDocument);
  const char* pszFolder =
      pFolders->Attribute(nShellFolder == ShellFolderCommonAppData ? "ALLUSERS" : "CURRENTUSER");
  if (!pszFolder) Raise(kErrorInvalidBlock, CTarnSXSError::CategoryDocument);

  std::wstring strResult = TarnPath::Join(strShellFolder, WideFromUtf8(pszFolder));
  if (lApplicationId != 0 || strFolderKey != kApplicationsRoot) {
    strResult = TarnPath::Join(strResult, ApplicationFolder(productLine, lApplicationId, strFolderKey));
  }
  if (m_bCreateFolders) CreateFolder(strResult);
  return strResult;
}

std::wstring CTarnAppFolders::GetApplicationNameFromManifest() {
  std::vector<char> buffer(kMaxExecutablePath);
  const ssize_t nLength = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (nLength < 0) Raise(HresultFromErrno(errno), CTarnSXSError::CategoryHostModule);
  // readlink does not terminate the text and reports at most the buffer size, so a length equal to
  // it cannot be told apart from a cut-off path.
  if (static_cast<std::size_t>(nLength) >= buffer.size()) Raise(kErrorNotEnoughMemory, CTarnSXSError::CategoryHostModule);
  std::string strManifest(buffer.data(), static_cast<std::size_t>(nLength));
  strManifest += ".manifest";

  TiXmlDocument manifest;
  // A manifest that is missing or does not parse gives an empty name rather than an error.
  if (!manifest.LoadFile(strManifest.c_str(), TIXML_ENCODING_UTF8)) return {};
  const TiXmlElement* pAssembly = manifest.FirstChildElement("assembly");
  const TiXmlElement* pIdentity = pAssembly ? pAssembly->FirstChildElement("assemblyIdentity") : nullptr;
  const char* pszName = pIdentity ? pIdentity->Attribute("name") : nullptr;
  return pszName ? WideFromUtf8(pszName) : std::wstring();
}

void CTarnAppFolders::LoadDocument(int nSelector) {
  const char* pszText =
      nSelector == TarnDescriptionDocuments::SelectorProductDescription && m_pszDocumentOverride
          ? m_pszDocumentOverride
          : TarnDescriptionDocuments::Text(nSelector);
  if (!pszText) Raise(kErrorFileNotFound, CTarnSXSError::CategoryResolver);
  auto pDocument = std::make_unique<TiXmlDocument>();
  pDocument->Parse(pszText, nullptr, TIXML_ENCODING_UTF8);
  if (pDocument->Error() || !pDocument->RootElement()) Raise(kErrorInvalidData, CTarnSXSError::CategoryDocument);
  // The document is replaced only after it parsed; the cached product line is cleared because its
  // element pointed into the previous document.
  m_pDocument = std::move(pDocument);
  m_lastProductLine = SProductLine();
}

const TiXmlElement& CTarnAppFolders::FindProductLine(LONG lProductLine) {
  if (!m_pDocument) LoadDocument(TarnDescriptionDocuments::SelectorProductDescription);
  // Repeated lookups of the same line skip the walk over all generations.
  if (m_lastProductLine.pElement && m_lastProductLine.lId == lProductLine) return *m_lastProductLine.pElement;

  const TiXmlElement* pRoot = m_pDocument->RootElement();
  for (const TiXmlElement* pGeneration = pRoot->FirstChildElement("GENERATION"); pGeneration;
       pGeneration = pGeneration->NextSiblingElement("GENERATION")) {
    for (const TiXmlElement* pLine = pGeneration->FirstChildElement("PRODUCT-LINE"); pLine;
         pLine = pLine->NextSiblingElement("PRODUCT-LINE")) {
      // The first product line with the id, across all generations in document order, wins.
      if (IntAttribute(*pLine, "id") != lProductLine) continue;
      const char* pszName = pLine->Attribute("name");
      m_lastProductLine = {lProductLine, pLine, IntAttribute(*pGeneration, "id"),
                           pszName ? WideFromUtf8(pszName) : std::wstring()};
      return *pLine;
    }
  }
  Raise(kErrorUnknownProduct, CTarnSXSError::CategoryDocument);
}

// The "folder" of the product line's application: found by its id when one is
// given, else by its name.
std::wstring CTarnAppFolders::ApplicationFolder(const TiXmlElement& productLine, LONG lApplicationId,
                                                const std::wstring& strName) const {
  const std::string strNameUtf8 = Utf8FromWide(strName);
  for (const TiXmlElement* pApplication = productLine.FirstChildElement("APPLICATION"); pApplication;
       pApplication = pApplication->NextSiblingElement("APPLICATION")) {
    const char* pszName = pApplication->Attribute("name");
    const bool bMatches = lApplicationId != 0 ? IntAttribute(*pApplication, "id") == lApplicationId
                                              : (pszName && strNameUtf8 == pszName);
    if (!bMatches) continue;
    const char* pszFolder = pApplication->Attribute("folder");
    // The first matching application without a folder ends the search with an error instead of
    // trying later ones.
    if (!pszFolder) Raise(kErrorInvalidBlock, CTarnSXSError::CategoryDocument);
    return WideFromUtf8(pszFolder);
  }
  Raise(kErrorUnknownProduct, CTarnSXSError::CategoryDocument);
}

void CTarnAppFolders::CreateFolder(const std::wstring& strPath) const {
  const int nError = SHCreateDirectoryExW(nullptr, strPath.c_str(), nullptr);
  // SHCreateDirectoryExW creates missing parents as well, and an existing folder counts as
  // success.
  if (nError == ERROR_SUCCESS || nError == ERROR_FILE_EXISTS || nError == ERROR_ALREADY_EXISTS) return;
  Raise(nError, CTarnSXSError::CategoryShell);
}
