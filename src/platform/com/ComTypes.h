// Basic types and result codes of the component object model, as the
// component and its clients see them on Linux. Wide characters are wchar_t.
#pragma once

#include <cstdint>
#include <cwchar>

// Functions of the runtime library that every module and client links.
#define KV_COM_API __attribute__((visibility("default")))

using HRESULT = std::int32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using DWORD = std::uint32_t;
using WORD = std::uint16_t;
using BYTE = std::uint8_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using INT = int;
using UINT = unsigned int;
using BOOL = int;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using DWORDLONG = std::uint64_t;
using WCHAR = wchar_t;
using OLECHAR = wchar_t;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;
using LPOLESTR = wchar_t*;
using LPCOLESTR = const wchar_t*;
using BSTR = wchar_t*;
using VARIANT_BOOL = std::int16_t;
using VARTYPE = std::uint16_t;
using CLSCTX_T = DWORD;

// glib defines TRUE and FALSE as macros of the same values; the constants
// give way to them so that either order of includes compiles.
#ifndef TRUE
inline constexpr BOOL TRUE = 1;
#endif
#ifndef FALSE
inline constexpr BOOL FALSE = 0;
#endif
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

union LARGE_INTEGER {
  struct { DWORD LowPart; LONG HighPart; } u;
  LONGLONG QuadPart;
};
union ULARGE_INTEGER {
  struct { DWORD LowPart; DWORD HighPart; } u;
  ULONGLONG QuadPart;
};

// 100-nanosecond intervals since 1601-01-01 UTC.
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

constexpr HRESULT MAKE_HRESULT(unsigned sev, unsigned fac, unsigned code) {
  return static_cast<HRESULT>((sev << 31) | (fac << 16) | code);
}
inline constexpr unsigned FACILITY_ITF = 4;
inline constexpr unsigned FACILITY_WIN32 = 7;
constexpr HRESULT HRESULT_FROM_WIN32(unsigned long x) {
  return static_cast<HRESULT>(x) <= 0 ? static_cast<HRESULT>(x)
                                      : static_cast<HRESULT>((x & 0x0000FFFF) | (FACILITY_WIN32 << 16) | 0x80000000);
}

#define KV_HR(x) static_cast<HRESULT>(x##u)
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = KV_HR(0x80004001);
inline constexpr HRESULT E_PENDING = KV_HR(0x8000000A);
inline constexpr HRESULT E_NOINTERFACE = KV_HR(0x80004002);
inline constexpr HRESULT E_POINTER = KV_HR(0x80004003);
inline constexpr HRESULT E_ABORT = KV_HR(0x80004004);
inline constexpr HRESULT E_FAIL = KV_HR(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = KV_HR(0x8000FFFF);
inline constexpr HRESULT E_ACCESSDENIED = KV_HR(0x80070005);
inline constexpr HRESULT E_HANDLE = KV_HR(0x80070006);
inline constexpr HRESULT E_OUTOFMEMORY = KV_HR(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = KV_HR(0x80070057);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = KV_HR(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = KV_HR(0x80040111);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = KV_HR(0x80040154);
inline constexpr HRESULT DISP_E_BADVARTYPE = KV_HR(0x80020008);
inline constexpr HRESULT DISP_E_EXCEPTION = KV_HR(0x80020009);
inline constexpr HRESULT MK_S_MONIKERALREADYREGISTERED = KV_HR(0x000401E7);
inline constexpr HRESULT MK_E_UNAVAILABLE = KV_HR(0x800401E3);
inline constexpr HRESULT CO_E_NOTINITIALIZED = KV_HR(0x800401F0);
inline constexpr HRESULT CO_E_ERRORINDLL = KV_HR(0x800401F9);
inline constexpr HRESULT CO_E_BAD_PATH = KV_HR(0x80080004);
inline constexpr HRESULT RPC_E_CHANGED_MODE = KV_HR(0x80010106);
inline constexpr HRESULT STG_E_INVALIDFUNCTION = KV_HR(0x80030001);
inline constexpr HRESULT STG_E_FILENOTFOUND = KV_HR(0x80030002);
inline constexpr HRESULT STG_E_ACCESSDENIED = KV_HR(0x80030005);
inline constexpr HRESULT STG_E_INSUFFICIENTMEMORY = KV_HR(0x80030008);
inline constexpr HRESULT STG_E_INVALIDPOINTER = KV_HR(0x80030009);
inline constexpr HRESULT STG_E_WRITEFAULT = KV_HR(0x8003001D);
inline constexpr HRESULT STG_E_READFAULT = KV_HR(0x8003001E);
inline constexpr HRESULT STG_E_MEDIUMFULL = KV_HR(0x80030070);
inline constexpr HRESULT STG_E_CANTSAVE = KV_HR(0x80030103);
#undef KV_HR
