/*
 * Installs one GLib log handler per domain. The handler sends each message to the calling thread's
 * runtime logger, under the library name that travels as its user data, and echoes it to standard
 * error when asked or when it is fatal.
 */
#include "platform/system/GLibMessageRoute.h"

#include <glib.h>

#include <string>

#include "logger/LibraryMessageLog.h"
#include "platform/system/LibraryMessageEcho.h"
#include "platform/system/ResidentModule.h"

namespace {

constexpr GLogLevelFlags kWarningOrWorse =
    static_cast<GLogLevelFlags>(G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING);
constexpr GLogLevelFlags kEveryMessage =
    static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION);

// GLib's error level always aborts, so it counts as fatal even without the fatal flag.
bool IsFatal(GLogLevelFlags level) { return (level & (G_LOG_FLAG_FATAL | G_LOG_LEVEL_ERROR)) != 0; }

void OnGLibMessage(const gchar* pszDomain, GLogLevelFlags level, const gchar* pszMessage, gpointer pLibrary) {
  const bool bBelowWarning = (level & kWarningOrWorse) == 0;
  const bool bEcho = LibraryMessagesToStandardError();
  // Debug, info and message levels are dropped unless echoing was asked for.
  if (bBelowWarning && !bEcho) return;
  // A process that GLib is about to end says why where its user sees it.
  if (bEcho || IsFatal(level)) g_log_default_handler(pszDomain, level, pszMessage, nullptr);
  KVRuntimeLogger::CKVRuntimeLoggerAPI* pLogger = KVRuntimeLogger::GetThreadLogger();
  // Without a logger on this thread, the message reaches only standard error, and only when it is
  // echoed or fatal.
  if (!pLogger || !pszMessage) return;
  std::string text = pszDomain ? pszDomain : "";
  text.append(": ").append(pszMessage);
  // The text is "<domain>: <message>", and bBelowWarning lets the logger tell lighter messages
  // from warnings.
  KVRuntimeLogger::LogLibraryMessage(pLogger, static_cast<LPCWSTR>(pLibrary), bBelowWarning, text);
}

}  // namespace

void RouteGLibMessages(std::initializer_list<const char*> domains, LPCWSTR pszLibrary) {
  // The module holding OnGLibMessage is pinned before any handler points into it.
  KeepModuleLoaded(reinterpret_cast<const void*>(&OnGLibMessage));
  for (const char* pszDomain : domains)
    g_log_set_handler(pszDomain, kEveryMessage, &OnGLibMessage, const_cast<wchar_t*>(pszLibrary));
}

void RouteGLibOwnMessages() { RouteGLibMessages({"GLib", "GLib-GObject", "GLib-GIO", "GModule"}, L"GLib"); }
