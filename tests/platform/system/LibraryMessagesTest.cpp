// Library messages: the KVTHUMB_DEBUG switch, and GLib's messages routed to
// the runtime log (a real GLib critical and a debug message) with and
// without it.
#include <glib.h>
#include <gtest/gtest.h>

#include "platform/system/GLibMessageRoute.h"
#include "platform/system/LibraryMessageEcho.h"
#include "platform/system/LibraryMessageChild.h"

namespace {

// Only null, empty and "0" leave debugging off; "00" turns it on, so the value is compared as text
// and not as a number.
TEST(LibraryMessages, DebugIsRequestedByAnyValueButEmptyAndZero) {
  const struct {
    const char* value;
    bool requested;
  } kCases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}, {"00", true}};
  for (const auto& c : kCases) EXPECT_EQ(c.requested, LibraryDebugRequested(c.value)) << (c.value ? c.value : "null");
}

// A GLib critical of its own (an assertion in g_hash_table_insert) and a
// debug message of GIO's domain.
void SpeakThroughGLib() {
  RouteGLibOwnMessages();
  // A null table fails GLib's argument check, which logs a critical and returns; the exit code of
  // 0 shows the child goes on.
  g_hash_table_insert(nullptr, nullptr, nullptr);
  g_log("GLib-GIO", G_LOG_LEVEL_DEBUG, "a debug message of GIO");
}

TEST(LibraryMessages, GLibMessagesGoToTheLogAndToStandardErrorOnlyWhenAskedFor) {
  const std::string kCritical = "assertion 'hash_table != NULL' failed";
  const SChildMessages quiet = RunWithLibraryMessages(false, SpeakThroughGLib);
  ASSERT_EQ(0, quiet.exitCode);
  EXPECT_EQ("", quiet.stderrText);
  // The critical is logged at severity 2 under category GLib, and its text is led by its domain.
  EXPECT_NE(std::string::npos, quiet.log.find("SEV: 2, CAT: GLib, ")) << quiet.log;
  EXPECT_NE(std::string::npos, quiet.log.find("MSG: GLib: g_hash_table_insert")) << quiet.log;
  EXPECT_NE(std::string::npos, quiet.log.find(kCritical)) << quiet.log;
  // Without KVTHUMB_DEBUG the debug message is dropped and standard error stays empty.
  EXPECT_EQ(std::string::npos, quiet.log.find("a debug message")) << quiet.log;

  const SChildMessages verbose = RunWithLibraryMessages(true, SpeakThroughGLib);
  ASSERT_EQ(0, verbose.exitCode);
  EXPECT_NE(std::string::npos, verbose.stderrText.find(kCritical)) << verbose.stderrText;
  EXPECT_NE(std::string::npos, verbose.log.find(kCritical)) << verbose.log;
  // Under debug, a severity-1 line with category GLib appears, and the GIO message's text is led
  // by its own domain.
  EXPECT_NE(std::string::npos, verbose.log.find("SEV: 1, CAT: GLib, ")) << verbose.log;
  EXPECT_NE(std::string::npos, verbose.log.find("MSG: GLib-GIO: a debug message of GIO")) << verbose.log;
}

TEST(LibraryMessages, NothingIsLoggedWithoutALogFileAndNothingIsShown) {
  // The registry is changed inside the child before any logging, so the registry that names a log
  // file is never read.
  const SChildMessages result = RunWithLibraryMessages(false, [] {
    ::setenv("KV_REGISTRY", "/nonexistent/registry.reg", 1);
    SpeakThroughGLib();
  });
  ASSERT_EQ(0, result.exitCode);
  EXPECT_EQ("", result.stderrText);
  EXPECT_EQ("", result.log);
}

}  // namespace
