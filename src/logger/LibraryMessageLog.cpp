#include "logger/LibraryMessageLog.h"

#include "platform/system/TextConversion.h"

namespace KVRuntimeLogger {

void LogLibraryMessage(CKVRuntimeLoggerAPI* pLogger, LPCWSTR pszLibrary, bool bBelowWarning, std::string_view text,
                       const std::source_location& where) noexcept {
  if (!pLogger) return;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  if (text.empty()) return;
  try {
    LogAt(pLogger, bBelowWarning ? LogSeverityInfo : LogSeverityWarning, pszLibrary, where, WideFromUtf8(text));
  } catch (...) {
    // A record that cannot be made (no memory) is dropped.
  }
}

}  // namespace KVRuntimeLogger
