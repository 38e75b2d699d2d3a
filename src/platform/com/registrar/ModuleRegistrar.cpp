/*
 * Runs a module's registration scripts. Each is a REGISTRY resource found by number in the
 * module's own table, decoded from UTF-8 and handed to a CRegObject. The module's path is supplied
 * as the replacement for both Module and Module_Raw.
 */
#include "platform/com/registrar/ModuleRegistrar.h"

#include "platform/com/WinError.h"
#include "platform/registry/RegText.h"

HRESULT CModuleRegistrar::UpdateRegistryFromResource(int nResId, bool bRegister, std::span<const Replacement> extra) {
  const SModuleResource* pScript = FindModuleResource(m_resources, L"REGISTRY", nResId);
  if (!pScript) return HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND);
  const std::optional<std::wstring> script = RegText::FromUtf8(pScript->data);
  // Text that is not valid UTF-8 is reported as DISP_E_EXCEPTION.
  if (!script) return DISP_E_EXCEPTION;

  CRegObject registrar(m_file);
  // The path is quoted once and used for both names.
  const std::wstring escapedPath = CRegObject::Quote(m_modulePath);
  registrar.AddReplacement(L"Module", escapedPath);
  registrar.AddReplacement(L"Module_Raw", escapedPath);
  m_module.AddCommonRGSReplacements(registrar);
  // The caller's replacements are added last, after the module's common ones.
  for (const auto& [key, item] : extra) registrar.AddReplacement(key, item);
  return bRegister ? registrar.StringRegister(*script) : registrar.StringUnregister(*script);
}

HRESULT CModuleRegistrar::UpdateClassesRegistry(bool bRegister) {
  for (const ObjectMapEntry& entry : m_module.ObjectMap()) {
    // Classes with script number 0 have none and are skipped. The first failure stops the walk,
    // and changes made for earlier classes stay in place.
    if (entry.nRegistryScript == 0) continue;
    const HRESULT hr = UpdateRegistryFromResource(entry.nRegistryScript, bRegister);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}
