// The registry, kept in a text file in the .reg export format
// ("Windows Registry Editor Version 5.00", [HKEY_LOCAL_MACHINE\...] sections,
// "Name"="text", "Name"=dword:0000002a, @ for the default value).
//
// The file is named by the environment variable KV_REGISTRY; without it it is
// $XDG_CONFIG_HOME/Tarn/registry.reg ($XDG_CONFIG_HOME defaults to ~/.config).
// Every call reads the file afresh. Changes are made under an advisory lock
// on "<file>.lock", written to a temporary file in the same folder and renamed
// into place, so concurrent processes neither lose each other's changes nor
// see half-written files. Lines the reader does not understand (other value
// types, deletions, malformed text) are warned about on stderr, ignored, and
// written back unchanged.
//
// Key and value names compare without regard to ASCII case. Supported value
// types: REG_SZ and REG_DWORD; other types are refused with
// ERROR_INVALID_PARAMETER, as are names and strings holding line breaks.
#pragma once

#include <memory>

#include "platform/com/WinError.h"

using REGSAM = DWORD;
using LPDWORD = DWORD*;
using LPBYTE = BYTE*;
struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// An open key. The predefined keys are static objects that RegCloseKey leaves
// alone; keys opened or created here are freed by RegCloseKey.
struct HKEY__ {
  const wchar_t* pszPredefinedName;  // the hive's name for a predefined key, else null
};
using HKEY = HKEY__*;
using PHKEY = HKEY*;

namespace RegistryRoots {
inline constinit HKEY__ g_classesRoot{L"HKEY_CLASSES_ROOT"};
inline constinit HKEY__ g_currentUser{L"HKEY_CURRENT_USER"};
inline constinit HKEY__ g_localMachine{L"HKEY_LOCAL_MACHINE"};
}  // namespace RegistryRoots

inline constexpr HKEY HKEY_CLASSES_ROOT = &RegistryRoots::g_classesRoot;
inline constexpr HKEY HKEY_CURRENT_USER = &RegistryRoots::g_currentUser;
inline constexpr HKEY HKEY_LOCAL_MACHINE = &RegistryRoots::g_localMachine;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_DWORD = 4;

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
inline constexpr REGSAM DELETE = 0x00010000;
inline constexpr REGSAM KEY_READ = 0x00020019;
inline constexpr REGSAM KEY_WRITE = 0x00020006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opens an existing key (ERROR_FILE_NOT_FOUND otherwise). A null or empty
// lpSubKey opens hKey once more. *phkResult is null on failure.
LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
// Opens or creates a key; *lpdwDisposition (optional) says which.
LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                     REGSAM samDesired, const LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                     LPDWORD lpdwDisposition);
// Reads a value (null or empty name: the default value). REG_SZ data is the
// text with its terminating NUL. lpData null: only the type and size. A
// buffer that is too small gives ERROR_MORE_DATA with the size needed.
LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData);
// Writes a value. REG_SZ data is wchar_t text, read up to cbData bytes or the
// first NUL; REG_DWORD data is 4 bytes.
LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData, DWORD cbData);
LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
// Deletes lpSubKey with everything below it; with a null lpSubKey, the
// values and subkeys of hKey itself.
LONG RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey);
LONG RegCloseKey(HKEY hKey);

// Closes a key when it goes out of scope: std::unique_ptr<HKEY__, RegKeyCloser>.
struct RegKeyCloser {
  void operator()(HKEY hKey) const { RegCloseKey(hKey); }
};
using UniqueHKEY = std::unique_ptr<HKEY__, RegKeyCloser>;
