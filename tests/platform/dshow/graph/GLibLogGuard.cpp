// A CRITICAL or WARNING that GStreamer, GObject or GLib logs while a graph
// test runs is a misuse of the library by the graph or its elements (a pad
// pushed on in the wrong mode, a task joined from its own thread, a state
// changed from a streaming thread): it fails the test that provoked it.
// Linked into the graph test programs; it installs itself before main.
#include <glib.h>
#include <gtest/gtest.h>

namespace {

void FailOnLibraryMessage(const gchar* pszDomain, GLogLevelFlags level, const gchar* pszMessage, gpointer) {
  // Failures may come from streaming threads; Google Test records them
  // against the running test.
  ADD_FAILURE() << (pszDomain ? pszDomain : "") << ((level & G_LOG_LEVEL_CRITICAL) ? "-CRITICAL: " : "-WARNING: ")
                << (pszMessage ? pszMessage : "");
  g_log_default_handler(pszDomain, level, pszMessage, nullptr);
}

const bool g_bInstalled = [] {
  const auto levels = GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING);
  for (const char* pszDomain : {"GStreamer", "GLib-GObject", "GLib"})
    g_log_set_handler(pszDomain, levels, &FailOnLibraryMessage, nullptr);
  return true;
}();

}  // namespace
