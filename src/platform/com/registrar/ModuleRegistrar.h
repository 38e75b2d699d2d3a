// CModuleRegistrar: registers and unregisters a server module from the
// registration scripts it carries (resources of type "REGISTRY"), with the
// replacements the framework gives every script: "Module" and "Module_Raw"
// (the module's path, each single quote doubled so that it may stand inside
// a quoted value) and the module's common replacements.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/com/AtlDllModule.h"
#include "platform/com/ModuleResources.h"
#include "platform/com/registrar/RegObject.h"

class CModuleRegistrar {
 public:
  using Replacement = std::pair<std::wstring_view, std::wstring_view>;

  CModuleRegistrar(CAtlDllModule& module, std::span<const SModuleResource> resources, std::wstring modulePath,
                   CRegistryFile file = CRegistryFile::FromEnvironment())
      : m_module(module), m_resources(resources), m_modulePath(std::move(modulePath)), m_file(std::move(file)) {}

  // Runs script nResId; extra replacements come on top of the common ones.
  // HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND) when the module has no
  // such script, DISP_E_EXCEPTION when it is not valid UTF-8 or no script.
  HRESULT UpdateRegistryFromResource(int nResId, bool bRegister, std::span<const Replacement> extra = {});
  // The scripts of the object map's classes in map order; the first failure
  // ends the run (what was written stays).
  HRESULT UpdateClassesRegistry(bool bRegister);

 private:
  CAtlDllModule& m_module;
  std::span<const SModuleResource> m_resources;
  std::wstring m_modulePath;
  CRegistryFile m_file;
};
