// The system's texts of result codes. Linux has no message table, so the
// codes the component meets carry the platform's standard texts here; codes of
// the Win32 facility without one take the C library's text of the matching
// errno value.
#include <cstring>

#include "logger/KVDescriptions.h"
#include "logger/KVRuntimeLoggerAPI.h"
#include "platform/system/SystemError.h"
#include "platform/system/TextConversion.h"

namespace KVRuntimeLogger {
namespace {

// One entry of the text table: a result code as its unsigned bit pattern, and the static wide text
// returned for it.
struct SMessage {
  DWORD dwCode;
  LPCWSTR pszText;
};

// Searched linearly in order, and the first entry whose code equals the lookup wins. Texts are
// returned as written, so a "%1" in one stays in the result unreplaced.
constexpr SMessage kMessages[] = {
    {0x00000000, L"The operation completed successfully."},
    {0x80004001, L"Not implemented"},
    {0x80004002, L"No such interface supported"},
    {0x80004003, L"Invalid pointer"},
    {0x80004004, L"Operation aborted"},
    {0x80004005, L"Unspecified error"},
    {0x8000FFFF, L"Catastrophic failure"},
    {0x8001000B, L"The caller (client) cannot marshal the parameter data - low memory, etc."},
    {0x8001000C, L"The caller (client) cannot unmarshal the return data - low memory, etc."},
    {0x8001000D, L"The callee (server [not server application]) cannot marshal the return data - low memory, etc."},
    {0x8001000E,
     L"The callee (server [not server application]) cannot unmarshal the parameter data - low memory, etc."},
    {0x80010100, L"System call failed."},
    {0x80010101, L"Could not allocate some required resource (memory, events, ...)"},
    {0x80010106, L"Cannot change thread mode after it is set."},
    {0x80010107, L"The method called does not exist on the server."},
    {0x80010108, L"The object invoked has disconnected from its clients."},
    {0x80010111, L"OLE received a packet with an invalid header."},
    {0x80010114, L"The requested object does not exist."},
    {0x8001011D, L"The marshaled interface data packet (OBJREF) has an invalid or unknown format."},
    {0x8001011F, L"This operation returned because the timeout period expired."},
    {0x80030001, L"Unable to perform requested operation."},
    {0x80030002, L"%1 could not be found."},
    {0x80030003, L"The path %1 could not be found."},
    {0x80030005, L"Access Denied."},
    {0x80030008, L"There is insufficient memory available to complete operation."},
    {0x80030009, L"Invalid pointer error."},
    {0x80030019, L"An error occurred during a seek operation."},
    {0x8003001D, L"A disk error occurred during a write operation."},
    {0x8003001E, L"A disk error occurred during a read operation."},
    {0x80030050, L"%1 already exists."},
    {0x80030057, L"Invalid parameter error."},
    {0x80030070, L"There is insufficient disk space to complete operation."},
    {0x80030103, L"Can't save."},
    {0x80040110, L"Class does not support aggregation (or class object is remote)"},
    {0x80040111, L"ClassFactory cannot supply requested class"},
    {0x80040154, L"Class not registered"},
    {0x800401E3, L"Operation unavailable"},
    {0x800401F0, L"CoInitialize has not been called."},
    {0x800401FB, L"Object is already registered"},
    {0x80070005, L"Access is denied."},
    {0x80070006, L"The handle is invalid."},
    {0x8007000E, L"Not enough memory resources are available to complete this operation."},
    {0x80070057, L"The parameter is incorrect."},
    {0x80080005, L"Server execution failed"},
};

}  // namespace

std::wstring GetSystemMessageText(HRESULT hr) {
  // Casting to DWORD keeps the bits, so a failure code that is negative as an HRESULT compares
  // equal to the table's unsigned entries.
  const auto dwCode = static_cast<DWORD>(hr);
  for (const SMessage& message : kMessages) {
    // Builds a std::wstring copy of the static text, so the caller owns the result.
    if (message.dwCode == dwCode) return message.pszText;
  }
  // Only a code with no table entry gets here. A zero from ErrnoFromHresult means there is no
  // matching errno value, and the code falls through to the numeric text.
  if (const int err = ErrnoFromHresult(hr)) {
    char buffer[256];
    // This form of strerror_r returns a char pointer, either into buffer or to a static string. It
    // is converted before buffer leaves scope, and the text is read as UTF-8.
    return WideFromUtf8(::strerror_r(err, buffer, sizeof buffer));
  }
  // The last resort is the code as eight zero-padded hex digits: 0x1234 gives "00001234 <no error
  // message>".
  return Format(L"%08X <no error message>", dwCode);
}

}  // namespace KVRuntimeLogger
