// Facts about the running process that the component logs: its executable,
// its command line and the file of a loaded module.
#pragma once

#include <string>
#include <string_view>

// The full path of the host executable (/proc/self/exe); empty when unknown.
std::string GetHostExecutablePath();

// realpath(3) of a path, or the path as given when it cannot be resolved.
std::string CanonicalPath(const char* pszPath);

// The folder of a path including its last '/': "/usr/bin/" for "/usr/bin/app".
std::string FolderOfPath(std::string_view path);

// The process's arguments joined by blanks (/proc/self/cmdline).
std::string GetProcessCommandLine();
// The same for the raw contents of a cmdline file (NUL-separated arguments).
std::string JoinCommandLine(std::string_view rawCmdline);

// The full path of the loaded module holding pAddress (a function or object
// of that module); empty when no module holds it.
std::string GetModulePath(const void* pAddress);
