// CTarnAppFolders: resolves the product family's application folders. The
// product description document compiled into the component names, per product
// line, the folder below a shell folder (per user or all users) in which the
// applications of that line keep their data; this object combines it with the
// shell folder of a given user.
//
// A resolver is made on the stack for one request and is not shared between
// threads.
#pragma once

#include <memory>
#include <string>

#include "platform/com/ComTypes.h"

class TiXmlDocument;
class TiXmlElement;

class CTarnAppFolders {
 public:
  // Shell folder ids the resolver knows (the platform's CSIDL values).
  static constexpr int ShellFolderLocalAppData = 28;   // per user
  static constexpr int ShellFolderCommonAppData = 35;  // all users

  // bCreateFolders: create the resolved folder with its missing parents.
  explicit CTarnAppFolders(bool bCreateFolders);
  // The same, reading the product description from pszDocument (UTF-8 text)
  // instead of the compiled-in one.
  CTarnAppFolders(bool bCreateFolders, const char* pszDocument);
  ~CTarnAppFolders();
  CTarnAppFolders(const CTarnAppFolders&) = delete;
  CTarnAppFolders& operator=(const CTarnAppFolders&) = delete;

  // The applications root of product line lId in the per-user local
  // application-data folder of the user of hToken (null: the calling
  // process's user). Resolver errors come back as HRESULTs.
  HRESULT GetFolder(LONG lId, std::wstring& strPath, void* hToken);

  // The general resolution: the folder of application lApplicationId (or of
  // the application named strFolderKey) of product line lProductLine below
  // shell folder nShellFolder. Application 0 with the key "APPLICATIONSROOT"
  // is the product line's own folder; application 0 with an empty key is the
  // application named in the host's manifest. Raises CTarnSXSError.
  std::wstring ResolveFolder(int nShellFolder, LONG lApplicationId, std::wstring strFolderKey, LONG lProductLine,
                             void* hToken);

  // The "name" of the host executable's manifest ("<executable>.manifest",
  // element assembly/assemblyIdentity); empty when the file, the element or
  // the attribute is missing. Raises CTarnSXSError when the executable's path
  // is not available.
  static std::wstring GetApplicationNameFromManifest();

 private:
  struct SProductLine {
    LONG lId = 0;
    const TiXmlElement* pElement = nullptr;
    LONG lGenerationId = 0;
    std::wstring strName;
  };

  void LoadDocument(int nSelector);
  const TiXmlElement& FindProductLine(LONG lProductLine);
  std::wstring ApplicationFolder(const TiXmlElement& productLine, LONG lApplicationId,
                                 const std::wstring& strName) const;
  void CreateFolder(const std::wstring& strPath) const;

  bool m_bCreateFolders;
  const char* m_pszDocumentOverride = nullptr;
  std::unique_ptr<TiXmlDocument> m_pDocument;
  SProductLine m_lastProductLine;  // the last product line looked up
};
