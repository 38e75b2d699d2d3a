#include "platform/dshow/graph/GStreamerRuntime.h"

#include <gst/gst.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "logger/LibraryMessageLog.h"
#include "platform/system/GLibMessageRoute.h"
#include "platform/system/LibraryMessageEcho.h"

namespace {

constexpr LPCWSTR kLibrary = L"GStreamer";

// GStreamer's debug records of warning weight and worse (GST_ERROR and
// GST_WARNING of its elements) as records of the runtime log.
void OnDebugRecord(GstDebugCategory* pCategory, GstDebugLevel level, const gchar*, const gchar*, gint, GObject*,
                   GstDebugMessage* pMessage, gpointer) {
  if (level > GST_LEVEL_WARNING) return;
  KVRuntimeLogger::CKVRuntimeLoggerAPI* pLogger = KVRuntimeLogger::GetThreadLogger();
  if (!pLogger) return;
  // The text is formatted only now that something takes it.
  const gchar* pszText = gst_debug_message_get(pMessage);
  if (!pszText) return;
  std::string text = gst_debug_category_get_name(pCategory);
  text.append(": ").append(pszText);
  KVRuntimeLogger::LogLibraryMessage(pLogger, kLibrary, false, text);
}

// GStreamer's debug log goes to standard error only where GST_DEBUG (the
// user's own choice of what and where) or KVTHUMB_DEBUG asks for it; its
// warnings and errors go to the runtime log in any case. Errors that end a
// graph also come on the graph's bus, which hands them to the graph's
// events.
void RouteDebugLog() {
  const bool bUserChoice = std::getenv("GST_DEBUG") != nullptr;
  if (!bUserChoice && !LibraryMessagesToStandardError()) gst_debug_remove_log_function(gst_debug_log_default);
  if (!bUserChoice) gst_debug_set_default_threshold(GST_LEVEL_WARNING);
  gst_debug_add_log_function(&OnDebugRecord, nullptr, nullptr);
}

bool Start() {
  RouteGLibMessages({"GStreamer", "GStreamer-Base", "GStreamer-Video", "GStreamer-Audio", "GStreamer-PBUtils",
                     "GStreamer-Tag"},
                    kLibrary);
  RouteGLibOwnMessages();
  if (!gst_init_check(nullptr, nullptr, nullptr)) return false;
  RouteDebugLog();
  return true;
}

}  // namespace

HRESULT EnsureGStreamer() {
  static std::once_flag once;
  static bool bStarted = false;
  std::call_once(once, [] { bStarted = Start(); });
  return bStarted ? S_OK : E_FAIL;
}
