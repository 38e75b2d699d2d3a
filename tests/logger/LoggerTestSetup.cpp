// LoggerTest runs without a log file: its registry has no logger key, so a
// thread has a logger exactly when a fake external logger is registered.
#include "TestRegistry.h"

namespace {

CTempFolder g_folder;
const bool g_bRegistry = UseOwnRegistry(g_folder, "");

}  // namespace
