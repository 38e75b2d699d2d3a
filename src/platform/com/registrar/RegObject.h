// CRegObject: the registrar. Runs registration scripts (see RegParser.h) with
// the replacements given to it against the registry file, to register or to
// unregister what they describe.
//
// Registering creates each key and sets the values the script gives; a
// ForceRemove key is deleted with everything below it first, a Delete key is
// only deleted. Unregistering deletes a ForceRemove key whole; a NoRemove key
// (and every root) stays while its subkeys are unregistered; any other key
// loses the values the script names and is deleted when no subkey remains.
// One script is one change of the registry file, made under its lock.
#pragma once

#include <string_view>

#include "platform/com/registrar/RegParser.h"
#include "platform/registry/RegistryFile.h"

class CRegObject {
 public:
  // The registry file named by the environment.
  CRegObject() : CRegObject(CRegistryFile::FromEnvironment()) {}
  explicit CRegObject(CRegistryFile file) : m_file(std::move(file)) {}

  // A later value for the same name (without regard to case) replaces it.
  void AddReplacement(std::wstring_view key, std::wstring_view item);
  void ClearReplacements() { m_replacements.clear(); }
  // Text that may stand inside a quoted script token: each ' doubled.
  static std::wstring Quote(std::wstring_view text);

  // DISP_E_EXCEPTION when the script does not parse (nothing is changed);
  // otherwise the registry file's result as an HRESULT.
  HRESULT StringRegister(std::wstring_view script) { return Run(script, true); }
  HRESULT StringUnregister(std::wstring_view script) { return Run(script, false); }

 private:
  HRESULT Run(std::wstring_view script, bool bRegister);

  CRegistryFile m_file;
  CRegParser::Replacements m_replacements;
};
