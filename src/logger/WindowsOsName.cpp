/*
 * Turns a version record into a display name. TableName picks it by major and minor version, 5.0
 * through 6.1, with helpers for the 5.1 and 5.2 variants. WindowsOsName then adds the architecture
 * suffix, or falls back to the version numbers.
 */
#include "logger/WindowsOsName.h"

#include "logger/KVRuntimeLoggerAPI.h"

namespace {

std::wstring WindowsXpName(const SWindowsVersion& v) {
  std::wstring name = L"Windows XP";
  // Edition suffixes stack: MCE and Tablet PC both set give "Windows XP MCE Tablet PC Edition".
  if (v.bMediaCenter) name += L" MCE";
  if (v.bStarter) name += L" Starter Edition";
  if (v.bTabletPC) name += L" Tablet PC Edition";
  return name;
}

std::wstring Windows52Name(const SWindowsVersion& v) {
  // A 5.2 workstation with an AMD64 processor is named before any server case is tested.
  if (v.wProductType == VER_NT_WORKSTATION && v.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64) {
    return L"Windows XP Professional x64 Edition";
  }
  if (v.nServerR2 == 0) return L"Windows Server 2003";
  // The mask must equal the value exactly, so any other bit set alongside it falls through to R2.
  if (v.wSuiteMask == VER_SUITE_WH_SERVER) return L"Windows Home Server";
  return L"Windows Server 2003 R2";
}

// The name from the version table, or empty.
std::wstring TableName(const SWindowsVersion& v) {
  const bool bWorkstation = v.wProductType == VER_NT_WORKSTATION;
  if (v.dwMajorVersion == 5 && v.dwMinorVersion == 0) return L"Windows 2000";
  if (v.dwMajorVersion == 5 && v.dwMinorVersion == 1) return WindowsXpName(v);
  if (v.dwMajorVersion == 5 && v.dwMinorVersion == 2) return Windows52Name(v);
  if (v.dwMajorVersion == 6 && v.dwMinorVersion == 0) return bWorkstation ? L"Windows Vista" : L"Windows Server 2008";
  if (v.dwMajorVersion == 6 && v.dwMinorVersion == 1) return bWorkstation ? L"Windows 7" : L"Windows Server 2008 R2";
  return {};
}

}  // namespace

std::wstring WindowsOsName(const SWindowsVersion& version) {
  const std::wstring name = TableName(version);
  if (name.empty()) {
    // An unknown version, for example 10.0, gives "Unknown (10.0)" with no architecture suffix.
    return KVRuntimeLogger::Format(L"Unknown (%d.%d)", static_cast<int>(version.dwMajorVersion),
                                   static_cast<int>(version.dwMinorVersion));
  }
  // For example, 6.1 workstation on AMD64 gives "Windows 7 (64bit)".
  return name + ArchitectureSuffix(version.wProcessorArchitecture);
}

std::wstring ArchitectureSuffix(WORD wProcessorArchitecture) {
  switch (wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_INTEL: return L" (32bit)";
    case PROCESSOR_ARCHITECTURE_AMD64:
    case PROCESSOR_ARCHITECTURE_IA64: return L" (64bit)";
    default: return {};
  }
}

std::wstring ArchitectureText(WORD wProcessorArchitecture) {
  switch (wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_INTEL: return L"x86";
    case PROCESSOR_ARCHITECTURE_AMD64: return L"x64";
    case PROCESSOR_ARCHITECTURE_IA64: return L"IA64";
    default: return {};
  }
}
