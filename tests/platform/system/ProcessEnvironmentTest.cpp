#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "platform/system/ProcessEnvironment.h"

extern char** environ;

namespace {

std::set<std::string> EntriesNow() {
  std::set<std::string> entries;
  for (char** ppEntry = environ; *ppEntry; ++ppEntry) entries.insert(*ppEntry);
  return entries;
}

const char* ValueOf(const char* pszName) {
  const char* pszValue = std::getenv(pszName);
  return pszValue ? pszValue : "(unset)";
}

TEST(ProcessEnvironment, AddKeepsAValueAlreadySetAndRemoveLeavesTheRest) {
  ::unsetenv("KV_ENV_ADDED");
  ::setenv("KV_ENV_USERS", "mine", 1);
  const std::set<std::string> before = EntriesNow();

  EXPECT_TRUE(AddToEnvironment("KV_ENV_ADDED", "one"));
  EXPECT_FALSE(AddToEnvironment("KV_ENV_ADDED", "two"));
  EXPECT_FALSE(AddToEnvironment("KV_ENV_USERS", "theirs"));
  EXPECT_STREQ(ValueOf("KV_ENV_ADDED"), "one");
  EXPECT_STREQ(ValueOf("KV_ENV_USERS"), "mine");
  // A name that another one begins with is a name of its own.
  EXPECT_TRUE(AddToEnvironment("KV_ENV", "short"));
  EXPECT_STREQ(ValueOf("KV_ENV_ADDED"), "one");

  RemoveFromEnvironment("KV_ENV_ADDED");
  RemoveFromEnvironment("KV_ENV");
  RemoveFromEnvironment("KV_ENV_NEVER_SET");
  EXPECT_EQ(EntriesNow(), before);

  // The C library's own calls go on working on what was published.
  ::setenv("KV_ENV_LATER", "later", 1);
  EXPECT_STREQ(ValueOf("KV_ENV_LATER"), "later");
  ::unsetenv("KV_ENV_LATER");
  ::unsetenv("KV_ENV_USERS");
  EXPECT_STREQ(ValueOf("KV_ENV_LATER"), "(unset)");
}

// A thread reads the environment while another adds and removes variables,
// as a library started on demand does beside threads that read it. With the
// C library's setenv and unsetenv the reader soon walks a freed array.
TEST(ProcessEnvironment, ReadersBearChangesOnAnotherThread) {
  // The environment as a program leaves it once it has set a variable: an
  // array of the C library's that setenv grows by reallocating.
  ::setenv("KV_ENV_STEADY", "steady", 1);
  std::atomic<bool> bStop{false};
  std::atomic<int> nWrong{0};
  std::thread reader([&] {
    while (!bStop) {
      if (std::strcmp(ValueOf("KV_ENV_STEADY"), "steady") != 0) ++nWrong;
      for (const char* pszName : {"KV_ENV_FIRST", "KV_ENV_SECOND"}) {
        const char* pszValue = std::getenv(pszName);
        if (pszValue && std::strcmp(pszValue, "x") != 0) ++nWrong;
      }
      std::getenv("KV_ENV_NOWHERE");
    }
  });
  for (int i = 0; i < 3000; ++i) {
    AddToEnvironment("KV_ENV_FIRST", "x");
    AddToEnvironment("KV_ENV_SECOND", "x");
    RemoveFromEnvironment("KV_ENV_FIRST");  // the second moves down
    RemoveFromEnvironment("KV_ENV_SECOND");
  }
  bStop = true;
  reader.join();
  EXPECT_EQ(nWrong, 0);
  ::unsetenv("KV_ENV_STEADY");
}

}  // namespace
