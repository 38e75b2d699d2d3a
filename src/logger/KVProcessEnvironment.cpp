/*
 * Writes a picture of the hosting process as Info lines through the thread's logger: this module's
 * path, the working directory and the command line, then the operating system's description and
 * architecture, both derived from uname's machine string. LogLoadedModules walks the loader's
 * list, filters it by the host's folder and a file-name pattern, and passes each remaining module
 * to LogLoadedModule, which logs its file and product versions. Every entry point returns at once
 * when GetThreadLogger gives null.
 */
#include "logger/KVProcessEnvironment.h"

#include <fnmatch.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "logger/KVRuntimeLoggerAPI.h"
#include "logger/WindowsOsName.h"
#include "platform/system/ProcessInfo.h"
#include "platform/system/SystemVersion.h"
#include "platform/system/TextConversion.h"

namespace KVRuntimeLogger {
namespace {

// Every line logged here reports this file name rather than its own source file.
constexpr LPCWSTR kFile = L"KVRuntimeLoggerAPI.cpp";

WORD ArchitectureOfMachine(const std::string& strMachine) {
  if (strMachine == "x86_64") return PROCESSOR_ARCHITECTURE_AMD64;
  if (strMachine == "ia64") return PROCESSOR_ARCHITECTURE_IA64;
  // Matches four-letter machine names such as "i386" or "i686"; "i86" (three letters) gives
  // unknown.
  if (strMachine.size() == 4 && strMachine[0] == 'i' && strMachine.substr(2) == "86") {
    return PROCESSOR_ARCHITECTURE_INTEL;
  }
  return PROCESSOR_ARCHITECTURE_UNKNOWN;
}

// A 32-bit process on a 64-bit kernel.
bool IsCompatibilityProcess(const std::string& strMachine) {
  // Only a 32-bit build can answer Yes: a 32-bit build on "x86_64" does, a 64-bit build never
  // does.
  return sizeof(void*) == 4 && (strMachine == "x86_64" || strMachine == "aarch64");
}

std::wstring CurrentDirectory() {
  // getcwd with a null buffer and size 0 allocates the path, freed here; on failure the directory
  // is logged as empty.
  std::unique_ptr<char, decltype(&std::free)> path(::getcwd(nullptr, 0), &std::free);
  return path ? WideFromUtf8(path.get()) : std::wstring();
}

void LogLine(CKVRuntimeLoggerAPI* pLogger, LONG lSeverity, LPCWSTR pszCategory, LPCWSTR pszFunction, LONG lLine,
             const std::wstring& strMessage) {
  // Callers pass their own line and function; the file is always kFile.
  pLogger->Log(lSeverity, pszCategory, kFile, lLine, pszFunction, strMessage.c_str());
}

bool IsInFolder(const std::string& strPath, const std::string& strFolder) {
  // A plain prefix test; an empty folder never matches, so with bHostFolderOnly and no known host
  // folder no module is logged.
  return !strFolder.empty() && strPath.compare(0, strFolder.size(), strFolder) == 0;
}

bool MatchesPattern(const std::string& strPath, LPCWSTR pszPattern) {
  if (!pszPattern) return true;
  // With no slash, rfind gives npos and npos + 1 wraps to 0, so the whole path is the name.
  const std::string strName = strPath.substr(strPath.rfind('/') + 1);
  // The pattern meets the file name only: "*.so" matches "/usr/lib/libx.so" through "libx.so".
  return ::fnmatch(Utf8FromWide(pszPattern).c_str(), strName.c_str(), 0) == 0;
}

}  // namespace

std::wstring LinuxOsName(const std::string& strDescription, const std::string& strMachine) {
  return WideFromUtf8(strDescription) + ArchitectureSuffix(ArchitectureOfMachine(strMachine));
}

std::wstring LinuxArchitectureText(const std::string& strMachine) {
  const std::wstring strText = ArchitectureText(ArchitectureOfMachine(strMachine));
  // Falls back to uname's raw machine string when no architecture text is known.
  return strText.empty() ? WideFromUtf8(strMachine) : strText;
}

void LogProcessEnvironment(LPCWSTR pszCategory) {
  CKVRuntimeLoggerAPI* pLogger = GetThreadLogger();
  if (!pLogger) return;
  constexpr LPCWSTR kFunction = L"KVRuntimeLogger::LogProcessEnvironment";
  // This function's own address locates the module that holds this code.
  const std::string strModule = GetModulePath(reinterpret_cast<const void*>(&LogProcessEnvironment));
  LogLine(pLogger, LogSeverityInfo, pszCategory, kFunction, __LINE__,
          Format(L"Current Module FileName:\t  %ls", WideFromUtf8(strModule).c_str()));
  LogLine(pLogger, LogSeverityInfo, pszCategory, kFunction, __LINE__,
          Format(L"Current Working Directory: %ls", CurrentDirectory().c_str()));
  LogLine(pLogger, LogSeverityInfo, pszCategory, kFunction, __LINE__,
          Format(L"Current Commandline:\t\t  %ls", WideFromUtf8(GetProcessCommandLine()).c_str()));

  SSystemVersion version;
  // Without the system version, an Error line is logged and no OS lines follow.
  if (!GetSystemVersion(&version)) {
    LogLine(pLogger, LogSeverityError, pszCategory, kFunction, __LINE__, L"GetVersioEx failed");
    return;
  }
  LogLine(pLogger, LogSeverityInfo, pszCategory, kFunction, __LINE__,
          Format(L"Current OS:                %ls", LinuxOsName(DescribeSystem(version), version.strMachine).c_str()));
  LogLine(pLogger, LogSeverityInfo, pszCategory, kFunction, __LINE__,
          Format(L"Current OS Architecture:   %ls", LinuxArchitectureText(version.strMachine).c_str()));
  // Linux has no service packs.
  LogLine(pLogger, LogSeverityInfo, pszCategory, kFunction, __LINE__, L"Current OS Service Pack:   none");
  LogLine(pLogger, LogSeverityInfo, pszCategory, kFunction, __LINE__,
          Format(L"Is Wow64 process:          %ls", IsCompatibilityProcess(version.strMachine) ? L"Yes" : L"No"));
}

void LogLoadedModules(LPCWSTR pszCategory, bool bHostFolderOnly, LPCWSTR pszPattern) {
  // Checked first so that a thread without a logger does not enumerate modules.
  if (!GetThreadLogger()) return;
  // The loader's list cannot fail to be read; it may only be empty.
  const std::vector<SLoadedModule> modules = EnumerateLoadedModules();
  // The host folder is worked out once for the whole walk.
  const std::string strHostFolder = FolderOfPath(GetHostExecutablePath());
  for (const SLoadedModule& module : modules) {
    if (bHostFolderOnly && !IsInFolder(module.strPath, strHostFolder)) continue;
    if (!MatchesPattern(module.strPath, pszPattern)) continue;
    LogLoadedModule(pszCategory, module.hModule);
  }
}

void LogLoadedModule(LPCWSTR pszCategory, HMODULE hModule) {
  CKVRuntimeLoggerAPI* pLogger = GetThreadLogger();
  if (!pLogger) return;
  SModuleVersion version{};
  // A module without version information is skipped without a line.
  if (!ReadModuleVersion(hModule, &version)) return;
  const std::wstring strPath = WideFromUtf8(GetModulePath(hModule));
  // Each version holds four parts, logged in order.
  const auto* f = version.fileVersion;
  const auto* p = version.productVersion;
  LogLine(pLogger, LogSeverityInfo, pszCategory, L"KVRuntimeLogger::LogLoadedModule", __LINE__,
          Format(L"Module: %ls  (FileVersion: %d.%d.%d.%d  ProductVersion: %d.%d.%d.%d)", strPath.c_str(), f[0], f[1],
                 f[2], f[3], p[0], p[1], p[2], p[3]));
}

}  // namespace KVRuntimeLogger
