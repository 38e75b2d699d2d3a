// The resources a module carries (registration scripts, its manifest, its
// string table), built into it by kv_add_resources. Each module has its own
// table: the function is defined in the module and hidden.
#pragma once

#include <span>
#include <string_view>

#include "platform/com/ComTypes.h"

struct SModuleResource {
  const wchar_t* pszType;  // "REGISTRY", "MANIFEST", "STRING"
  int nId;
  std::string_view data;   // UTF-8 text
};

// The table of the module this code is linked into.
std::span<const SModuleResource> ModuleResources();

// The resource of that type and number in a module's table, or null.
inline const SModuleResource* FindModuleResource(std::span<const SModuleResource> resources,
                                                 std::wstring_view type, int nId) {
  for (const SModuleResource& resource : resources)
    if (resource.nId == nId && type == resource.pszType) return &resource;
  return nullptr;
}
