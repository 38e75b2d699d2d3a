// A picture of the hosting process in the log, written when a component
// object is made: this module's file, the working directory, the command
// line, the operating system, and the versions of the modules loaded from the
// host's own folder. Each routine does nothing on a thread without a logger.
#pragma once

#include <string>

#include "platform/com/ComTypes.h"
#include "platform/system/LoadedModules.h"

namespace KVRuntimeLogger {

// Severity 1 lines: "Current Module FileName:", "Current Working Directory:",
// "Current Commandline:", "Current OS:", "Current OS Architecture:",
// "Current OS Service Pack:", "Is Wow64 process:".
void LogProcessEnvironment(LPCWSTR pszCategory);

// Logs LogLoadedModule for each loaded module; with bHostFolderOnly only for
// those whose file lies in the host executable's folder, with a pattern only
// for those whose file name matches it (shell wildcards; null: all).
void LogLoadedModules(LPCWSTR pszCategory, bool bHostFolderOnly, LPCWSTR pszPattern);

// "Module: %s  (FileVersion: %d.%d.%d.%d  ProductVersion: %d.%d.%d.%d)" for a
// module carrying the version note; nothing for any other.
void LogLoadedModule(LPCWSTR pszCategory, HMODULE hModule);

// The "Current OS:" and "Current OS Architecture:" texts for a system as
// uname and os-release describe it.
std::wstring LinuxOsName(const std::string& strDescription, const std::string& strMachine);
std::wstring LinuxArchitectureText(const std::string& strMachine);

}  // namespace KVRuntimeLogger
