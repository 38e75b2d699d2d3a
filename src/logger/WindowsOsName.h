// The names the component gives Windows versions, from the extended version
// information. Kept for hosts that report a Windows version; a Linux host
// reports its own system instead (see KVProcessEnvironment.h).
#pragma once

#include <string>

#include "platform/com/ComTypes.h"

inline constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
inline constexpr WORD PROCESSOR_ARCHITECTURE_IA64 = 6;
inline constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;
inline constexpr WORD PROCESSOR_ARCHITECTURE_UNKNOWN = 0xFFFF;
inline constexpr BYTE VER_NT_WORKSTATION = 1;
inline constexpr WORD VER_SUITE_WH_SERVER = 0x8000;

struct SWindowsVersion {
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  BYTE wProductType;            // VER_NT_WORKSTATION or a server type
  WORD wSuiteMask;
  int nServerR2;                // the "server R2" system metric
  bool bMediaCenter;
  bool bStarter;
  bool bTabletPC;
  WORD wProcessorArchitecture;  // native architecture, PROCESSOR_ARCHITECTURE_*
};

// "Windows 7 (64bit)", "Windows XP MCE (32bit)", or "Unknown (%d.%d)" for a
// version outside the table.
std::wstring WindowsOsName(const SWindowsVersion& version);

// " (32bit)" for x86, " (64bit)" for x64 and IA64, nothing otherwise.
std::wstring ArchitectureSuffix(WORD wProcessorArchitecture);
// "x86", "x64", "IA64", or empty.
std::wstring ArchitectureText(WORD wProcessorArchitecture);
