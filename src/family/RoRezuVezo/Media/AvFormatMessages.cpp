#include "family/RoRezuVezo/Media/AvFormatMessages.h"

extern "C" {
#include <libavutil/log.h>
}

#include <array>
#include <cstdarg>
#include <mutex>

#include "logger/LibraryMessageLog.h"
#include "platform/system/LibraryMessageEcho.h"
#include "platform/system/ResidentModule.h"

namespace RoRezuVezo {
namespace {

constexpr std::size_t kLineSize = 1024;

// Called on whichever thread libavformat logs from (its decoders' threads
// among them).
void OnAvLog(void* pContext, int iLevel, const char* pszFormat, va_list args) {
  const bool bBelowWarning = iLevel > AV_LOG_WARNING;
  const bool bEcho = LibraryMessagesToStandardError();
  if (bBelowWarning && (!bEcho || iLevel > av_log_get_level())) return;
  if (bEcho) {
    va_list copy;
    va_copy(copy, args);
    av_log_default_callback(pContext, iLevel, pszFormat, copy);
    va_end(copy);
  }
  KVRuntimeLogger::CKVRuntimeLoggerAPI* pLogger = KVRuntimeLogger::GetThreadLogger();
  if (!pLogger) return;
  // Formatted only now that something takes it, with the "[demuxer @ 0x…]"
  // prefix that names the context.
  std::array<char, kLineSize> line{};
  int iPrintPrefix = 1;
  va_list copy;
  va_copy(copy, args);
  av_log_format_line2(pContext, iLevel, pszFormat, copy, line.data(), static_cast<int>(line.size()), &iPrintPrefix);
  va_end(copy);
  KVRuntimeLogger::LogLibraryMessage(pLogger, L"libavformat", bBelowWarning, line.data());
}

}  // namespace

void RouteAvFormatMessages() {
  static std::once_flag once;
  std::call_once(once, [] {
    KeepModuleLoaded(reinterpret_cast<const void*>(&OnAvLog));
    av_log_set_callback(&OnAvLog);
  });
}

}  // namespace RoRezuVezo
