/*
 * Keeps three lookup tables, for HRESULTs, DirectShow event codes and GUIDs. Each is built once on
 * first use by its accessor, and the Describe functions call the table's call operator.
 * LogMissingDescription writes an info line when a key is not found, if the thread has a logger.
 */
#include "logger/KVDescriptions.h"

#include "logger/KVRuntimeLoggerAPI.h"

namespace KVRuntimeLogger {
namespace {

// The table functions as the missing-description lines name them.
constexpr LPCWSTR kLongTableFunction = L"CDescriptions<long,struct std::less<long> >::operator ()";
// The GUID table keys on struct _GUID ordered by GUIDLess, unlike the two tables keyed on long.
constexpr LPCWSTR kGuidTableFunction = L"CDescriptions<struct _GUID,struct GUIDLess>::operator ()";

const CHresultEventDescriptions& HresultDescriptions() {
  // A function-local static is built once, on first use, so no table is filled before it is
  // needed.
  static const CHresultEventDescriptions table;
  return table;
}

const CDShowEventDescriptions& DirectShowEventDescriptions() {
  static const CDShowEventDescriptions table;
  return table;
}

const CGuidDescriptions& GuidDescriptions() {
  static const CGuidDescriptions table;
  return table;
}

}  // namespace

void LogMissingDescription(LPCWSTR pszTableFunction, const std::wstring& strTypeName, const std::wstring& strKeyText) {
  CKVRuntimeLoggerAPI* pLogger = GetThreadLogger();
  if (!pLogger) return;
  // A missing description is logged at info severity under its own category, with the table
  // function as the function name.
  pLogger->Log(LogSeverityInfo, L"LOGGER_DESCRIPTIONS", L"KVRuntimeLoggerAPI.cpp", __LINE__, pszTableFunction,
               Format(L"Missing Description for %ls: %ls", strTypeName.c_str(), strKeyText.c_str()).c_str());
}

CHresultEventDescriptions::CHresultEventDescriptions() : CDescriptions(L"HRESULT", false, kLongTableFunction) {
  // The HRESULT constants are cast to LONG because the table is keyed on long.
  Add(static_cast<LONG>(0x80004005u), L"E_FAIL (Generic error)");
  Add(static_cast<LONG>(0x8007000Eu), L"E_OUTOFMEMORY (Out of memory)");
  Add(static_cast<LONG>(0x8000FFFFu), L"E_UNEXPECTED (Unexpected error)");
  Add(static_cast<LONG>(0x80070057u), L"E_INVALIDARG (Invalid Argument)");
  Add(static_cast<LONG>(0x80004003u), L"E_POINTER (Invalid pointer)");
  Add(static_cast<LONG>(0x8876017Cu), L"D3DERR_OUTOFVIDEOMEMORY (Out of video memory)");
}

CDShowEventDescriptions::CDShowEventDescriptions() : CDescriptions(L"DirectShowEventCode", false, kLongTableFunction) {
  // The platform's event codes, then those of the product family's source filters.
  Add(0x1, L"EC_COMPLETE");
  Add(0x2, L"EC_USERABORT");
  Add(0x3, L"EC_ERRORABORT");
  Add(0xA, L"EC_VIDEO_SIZE_CHANGED");
  Add(0xD, L"EC_CLOCK_CHANGED");
  Add(0xE, L"EC_PAUSED");
  Add(0x53, L"EC_VMR_RENDERDEVICE_SET");
  Add(0x8101, L"EC_FILE_CURRENT_AUDIO_STREAM_NUM");
  Add(0x8102, L"EC_FILE_CURRENT_SUBPIC_STREAM_NUM");
  Add(0x8103, L"EC_FILE_AUDIO_STREAM_INFO");
  Add(0x8104, L"EC_FILE_SUBPIC_STREAM_INFO");
  Add(0x8105, L"EC_FILE_CURRENT_VIDEO_STREAM_NUM");
  Add(0x8106, L"EC_FILE_VIDEO_STREAM_INFO");
  Add(0x8107, L"EC_FILE_STREAM_INFO_COMPLETED");
  Add(0x8108, L"EC_FILE_PROGRAM_INFO");
  Add(0x8109, L"EC_FILE_CURRENT_PROGRAM_NUM");
  Add(0x810A, L"EC_FILE_SCRAMBLED");
}

std::wstring CDShowEventDescriptions::DescribeKey(const LONG& key) const {
  // Both hex and decimal, e.g. 0x8101 gives "0x00008101 / 33025".
  return Format(L"0x%08X / %d", static_cast<unsigned>(key), key);
}

// The table starts empty, so every GUID goes through the missing-description path unless entries
// are added elsewhere.
CGuidDescriptions::CGuidDescriptions() : CDescriptions(L"GUID", true, kGuidTableFunction) {}

// The HRESULT is used as the long key of the table.
std::wstring DescribeHresult(HRESULT hr) { return HresultDescriptions()(hr); }

std::wstring DescribeDirectShowEvent(LONG lEventCode) { return DirectShowEventDescriptions()(lEventCode); }

std::wstring DescribeGuid(REFGUID guid) { return GuidDescriptions()(guid); }

}  // namespace KVRuntimeLogger
