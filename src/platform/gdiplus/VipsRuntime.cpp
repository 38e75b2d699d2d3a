#include "platform/gdiplus/VipsRuntime.h"

#include <dlfcn.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include "platform/system/GLibMessageRoute.h"
#include "platform/system/ProcessEnvironment.h"

namespace KVVips {
namespace {

// The install prefix that libvips reads at start: it loads every module of
// "<prefix>/<lib folder>/vips-modules-<major>.<minor>".
constexpr const char* kHomeVariable = "VIPSHOME";
// A prefix with no modules folder under it: nothing can be under a path that
// goes through a file.
constexpr const char* kPrefixWithoutModules = "/dev/null";

// The module files by FormatModule, without their ".so".
constexpr std::array<const char*, 3> kModuleNames = {"vips-heif", "vips-jxl", "vips-magick"};

std::once_flag g_startOnce;
std::atomic<bool> g_started{false};
// Whether libvips loaded the modules of the installation VIPSHOME names.
std::atomic<bool> g_modulesAtStart{false};

std::array<std::once_flag, kModuleNames.size()> g_moduleOnce;
std::array<std::atomic<bool>, kModuleNames.size()> g_moduleLoaded{};

void StartOnce() {
  // libvips reports damaged pictures ("error in tile 0 x 80", "read gave 100
  // warnings") through GLib's log; they belong in the component's log, not
  // over the output of the program that asked for a thumbnail.
  RouteGLibMessages({"VIPS"}, L"libvips");
  RouteGLibOwnMessages();
  // A prefix the process was given is the user's choice; without one,
  // libvips is pointed at a prefix with no modules for its start, and the
  // environment is left as it was (libvips would otherwise keep its guess
  // there: nothing reads it after the start). The start runs on whichever
  // thread makes the first picture, while others may be reading the
  // environment: it is changed only in the way they can bear, and libvips,
  // finding the variable set, does not change it itself.
  const bool bDeferModules = AddToEnvironment(kHomeVariable, kPrefixWithoutModules);
  const int result = VIPS_INIT("KVThumbnailIconsGen");
  if (bDeferModules) RemoveFromEnvironment(kHomeVariable);
  if (result != 0) {
    vips_error_clear();
    return;
  }
  g_modulesAtStart = !bDeferModules;
  // Every picture is made once; cached operations would only hold memory
  // (and the source buffers they point into) for no later hit.
  vips_cache_set_max(0);
  g_started = true;
}

// The modules folder of the running libvips, beside its library file; empty
// where that file is not known.
std::string ModuleFolder() {
  Dl_info info{};
  // An address inside libvips itself (its version text): a function's
  // address may be a stub in the executable.
  if (dladdr(vips_version_string(), &info) == 0 || !info.dli_fname) return {};
  const std::filesystem::path library(info.dli_fname);
  if (!library.has_parent_path()) return {};
  const std::string folder = "vips-modules-" + std::to_string(vips_version(0)) + "." + std::to_string(vips_version(1));
  return (library.parent_path() / folder).string();
}

// Opens the module as libvips opens its own: the module registers its
// loaders when it is opened.
bool OpenModule(const char* pszName) {
  const std::string folder = ModuleFolder();
  if (folder.empty()) return false;
  const std::string path = folder + "/" + pszName + "." G_MODULE_SUFFIX;
  GModule* pModule = g_module_open(path.c_str(), G_MODULE_BIND_LAZY);
  if (!pModule) return false;
  // Types cannot be unregistered: the module stays for the life of the
  // process, and its handle with it.
  g_module_make_resident(pModule);
  // libvips blocks its untrusted operations at start where the user asks it
  // to; loaders that come later are blocked the same way.
  if (std::getenv("VIPS_BLOCK_UNTRUSTED")) vips_block_untrusted_set(TRUE);
  return true;
}

}  // namespace

bool Start() {
  std::call_once(g_startOnce, StartOnce);
  return g_started;
}

bool IsStarted() { return g_started; }

bool LoadModule(FormatModule module) {
  if (!Start()) return false;
  if (g_modulesAtStart) return true;
  const auto index = static_cast<std::size_t>(module);
  std::call_once(g_moduleOnce[index], [index] { g_moduleLoaded[index] = OpenModule(kModuleNames[index]); });
  return g_moduleLoaded[index];
}

}  // namespace KVVips
