// CKVFUri: a URI or a plain local path turned into one canonical URI text and
// its parts. What the rest of the component asks of it: is this a file URL,
// and which local file does it name (get_LocalPath).
//
// Objects are immutable once created and may be read from any thread; the
// owner deletes them (the factories hand out a unique_ptr).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/com/ComTypes.h"

// The form of the host, as the grammar's host rules matched it.
enum KVFURI_HOSTNAME_TYPE {
  KVFURI_HOSTNAME_OTHER = 0,       // any other host text
  KVFURI_HOSTNAME_NAME = 1,        // a domain name
  KVFURI_HOSTNAME_IPV4 = 2,        // dotted decimal
  KVFURI_HOSTNAME_IPV6 = 3,        // "[" address "]" after "//"
  KVFURI_HOSTNAME_NONE = 4,        // no host
  KVFURI_HOSTNAME_BRACKETED = 16,  // scheme ":[" ... "]" without "//"
};

class CKVFUri {
 public:
  // A URI from text that is a URI or a plain path (a relative path is taken
  // against the current directory). Unless bKeepText is set, the canonical
  // text is re-escaped. Null for null or empty text and for text that does
  // not parse.
  static std::unique_ptr<CKVFUri> CreateFromText(const wchar_t* pszText, bool bKeepText);
  // The reference pszRelative resolved against base (the reference's last
  // segment replaces the base's); a clone of base for an empty reference.
  // Null when the result cannot be combined or does not parse.
  static std::unique_ptr<CKVFUri> Combine(const CKVFUri& base, const wchar_t* pszRelative, bool bKeepText);
  // A deep copy.
  std::unique_ptr<CKVFUri> Clone() const;

  virtual ~CKVFUri();
  CKVFUri& operator=(const CKVFUri&) = delete;

  // True when no port was given or the given one is the scheme's default.
  bool IsDefaultPort() const { return m_bIsDefaultPort; }
  // True when the canonical URI is a file URL.
  bool IsFileUrl() const { return m_bIsFile; }
  // True when the host names this machine (none, "localhost", 127.0.0.1).
  bool IsLocal() const { return m_bIsLocal; }
  // True when the local path is a network path ("//server/share/...").
  bool IsUNC() const { return m_bIsUNC; }
  // The port; the scheme's default when none was given, -1 when it has none.
  LONG get_Port() const { return m_lPort; }
  bool get_KeepText() const { return m_bKeepText; }
  KVFURI_HOSTNAME_TYPE get_HostType() const { return m_eHostType; }

  const std::wstring& get_Path() const { return m_strPath; }
  const std::wstring& get_Uri() const { return m_strUri; }
  // Host, then ":" and the port when a port other than the default is set.
  const std::wstring& get_Authority() const { return m_strAuthority; }
  const std::wstring& get_Fragment() const { return m_strFragment; }
  const std::wstring& get_Host() const { return m_strHost; }
  // The local file a file URL names; the path part for other URLs.
  const std::wstring& get_LocalPath() const { return m_strLocalPath; }
  const std::wstring& get_PathAndQuery() const { return m_strPathAndQuery; }
  const std::wstring& get_Query() const { return m_strQuery; }
  const std::wstring& get_Scheme() const { return m_strScheme; }
  // "user" or "user:password"; empty unless the URI has an "@" part.
  const std::wstring& get_UserInfo() const { return m_strUserInfo; }
  // The path split after each "/": "/", "a/", "b/", "c" for "/a/b/c".
  const std::vector<std::wstring>& get_Segments() const { return m_vecSegments; }

 private:
  CKVFUri() = default;
  CKVFUri(const CKVFUri&) = default;

  bool Parse(const std::wstring& strText);
  void ResolveLocalPath();
  void MoveDriveToFirstSegment();
  bool IsLocalHost() const;
  void ApplyPort(bool bHasPort, unsigned uPort);

  bool m_bIsDefaultPort = true;
  bool m_bIsFile = false;
  bool m_bIsLocal = false;
  bool m_bIsUNC = false;
  LONG m_lPort = -1;
  bool m_bKeepText = false;
  KVFURI_HOSTNAME_TYPE m_eHostType = KVFURI_HOSTNAME_NONE;
  std::wstring m_strPath;
  std::wstring m_strUri;
  std::wstring m_strAuthority;
  std::wstring m_strFragment;
  std::wstring m_strHost;
  std::wstring m_strLocalPath;
  std::wstring m_strPathAndQuery;
  std::wstring m_strQuery;
  std::wstring m_strScheme;
  std::wstring m_strUserInfo;
  std::vector<std::wstring> m_vecSegments;
};
