/*
 * Routes TagLib's debug output into the runtime log. One heap-allocated listener is created on
 * first use and installed once per module through std::call_once. For each message, the listener
 * strips the "TagLib: " prefix and trailing newlines. It logs the text, echoing it to standard
 * error when LibraryMessagesToStandardError allows.
 */
#include "family/RoRezuVezo/Media/TagLibMessages.h"

#include <mutex>
#include <string>
#include <string_view>

#include "logger/LibraryMessageLog.h"
#include "platform/system/LibraryMessageEcho.h"
#include "platform/system/ResidentModule.h"

namespace RoRezuVezo {
namespace {

constexpr std::string_view kPrefix = "TagLib: ";

class CTagLibMessages final : public TagLib::DebugListener {
 public:
  // msg is "TagLib: <text>\n"; the category names the library already.
  void printMessage(const TagLib::String& msg) override {
    const bool bEcho = LibraryMessagesToStandardError();
    KVRuntimeLogger::CKVRuntimeLoggerAPI* pLogger = KVRuntimeLogger::GetThreadLogger();
    // With no logger and no echo, the message is dropped before any conversion work is done.
    if (!pLogger && !bEcho) return;
    std::string_view text = msg.toCString(true);
    if (text.starts_with(kPrefix)) text.remove_prefix(kPrefix.size());
    while (text.ends_with('\n')) text.remove_suffix(1);
    if (bEcho) EchoLibraryMessage("TagLib", text);
    KVRuntimeLogger::LogLibraryMessage(pLogger, L"TagLib", false, text);
  }
};

}  // namespace

TagLib::DebugListener& TagLibMessageListener() {
  // Never destroyed: TagLib may call it until the process ends.
  static auto* pListener = new CTagLibMessages();
  return *pListener;
}

void RouteTagLibMessages() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Pins the module that holds this listener before TagLib gets a pointer to it.
    KeepModuleLoaded(reinterpret_cast<const void*>(&RouteTagLibMessages));
    TagLib::setDebugListener(&TagLibMessageListener());
  });
}

}  // namespace RoRezuVezo
