// The modules loaded into the process and the version notes they carry.
// A module handle is the address where the module's first segment is mapped;
// any address inside a module names that module as well.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using HMODULE = const void*;

struct SLoadedModule {
  std::string strPath;  // full path; the executable's own path for the executable
  HMODULE hModule;
};

// Every loaded module in load order (the executable first). Entries without a
// file (the kernel's vDSO) keep the name the loader gives them.
std::vector<SLoadedModule> EnumerateLoadedModules();

struct SModuleVersion {
  std::uint16_t fileVersion[4];     // most significant part first
  std::uint16_t productVersion[4];
};

// Reads the version note of the module holding hModule; false when no loaded
// module holds it or the module carries no (well-formed) version note.
bool ReadModuleVersion(HMODULE hModule, SModuleVersion* pVersion);
