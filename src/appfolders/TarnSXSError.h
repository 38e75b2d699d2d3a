// CTarnSXSError: the one error type of the application-folder resolver. It
// carries a code (a Win32 error code or an HRESULT) and a category that says
// which stage of the resolution failed.
#pragma once

#include <exception>
#include <string>

#include "platform/com/ComTypes.h"

class CTarnSXSError : public std::exception {
 public:
  // The stage that raised the error.
  enum Category : DWORD {
    CategoryDocument = 0x10000,   // description document: unparsable, element or attribute missing
    CategoryResolver = 0x20000,   // resolver state or arguments
    CategoryShell = 0x30000,      // known-folder query, folder creation
    CategoryHostModule = 0x40000, // host module path and manifest
  };

  CTarnSXSError(LONG lCode, DWORD dwCategory);

  LONG Code() const { return m_lCode; }
  DWORD Category() const { return m_dwCategory; }
  // The HRESULT of the code: 0 or less stays as it is, a Win32 error code c
  // gives 0x80070000 | (c & 0xFFFF).
  HRESULT ToHresult() const;

  // "CTarnSXSError 0x<code> -> 0x<category> [ <system message of the code> ]".
  // The text belongs to this object, so two threads may ask two errors at once.
  const char* what() const noexcept override;

 private:
  LONG m_lCode;
  DWORD m_dwCategory;
  std::string m_strWhat;
};
