// The user's running-object directory: names published by one process and
// found by others, for as long as the publisher lives.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "RpcTestSupport.h"
#include "platform/com/ComTypes.h"
#include "platform/com/rpc/RpcDirectory.h"

namespace {

// The reference bytes a publisher stores under a name; each lookup compares what it gets back
// against this exact sequence.
const std::vector<std::uint8_t> kReference{1, 2, 3, 4};

class RpcDirectoryTest : public ::testing::Test {
 protected:
  // Each test gets its own XDG_RUNTIME_DIR from CRuntimeDir, so names published in one test never
  // reach another, and the folder is removed when the fixture goes.
  RpcTest::CRuntimeDir m_runtime;
};

TEST_F(RpcDirectoryTest, PublishedNameIsFoundUntilWithdrawn) {
  CRpcPublication publication;
  ASSERT_EQ(RpcDirectory::Publish(L"KVRuntimeLogger", kReference, &publication), S_OK);
  // Another process finds it; a second publisher of the name is turned away.
  EXPECT_EQ(RpcTest::RunInChild([] {
              std::vector<std::uint8_t> found;
              const HRESULT hr = RpcDirectory::Find(L"KVRuntimeLogger", &found);
              // The child folds its check into its HRESULT: a successful Find that returns other
              // bytes becomes E_FAIL, and otherwise Find's own result goes back through the pipe.
              return SUCCEEDED(hr) && found != kReference ? E_FAIL : hr;
            }),
            S_OK);
  CRpcPublication second;
  // A second Publish of a held name returns the success code MK_S_MONIKERALREADYREGISTERED, not a
  // failure, yet leaves its publication unpublished.
  EXPECT_EQ(RpcDirectory::Publish(L"KVRuntimeLogger", {9}, &second), MK_S_MONIKERALREADYREGISTERED);
  EXPECT_FALSE(second.IsPublished());

  // After Withdraw the name is gone: Find gives MK_E_UNAVAILABLE and leaves the output vector
  // empty.
  publication.Withdraw();
  std::vector<std::uint8_t> found;
  EXPECT_EQ(RpcDirectory::Find(L"KVRuntimeLogger", &found), MK_E_UNAVAILABLE);
  EXPECT_TRUE(found.empty());
}

TEST_F(RpcDirectoryTest, EntryOfAKilledPublisherIsNeverGivenOut) {
  int ready[2];
  // The pipe makes the parent wait until the child has published; without it the parent's Find
  // could run before Publish.
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t publisher = ::fork();
  if (publisher == 0) {
    CRpcPublication publication;
    // The child sends 1 only when Publish returned S_OK, then pauses so its publication stays
    // alive until the parent kills it.
    const char ok = RpcDirectory::Publish(L"KVRuntimeLogger", kReference, &publication) == S_OK ? 1 : 0;
    RpcTest::WriteFull(ready[1], &ok, 1);
    ::pause();
    ::_exit(0);
  }
  char ok = 0;
  ASSERT_TRUE(RpcTest::ReadFull(ready[0], &ok, 1));
  ASSERT_EQ(ok, 1);
  std::vector<std::uint8_t> found;
  EXPECT_EQ(RpcDirectory::Find(L"KVRuntimeLogger", &found), S_OK);

  ::kill(publisher, SIGKILL);
  ::waitpid(publisher, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  // SIGKILL gives the publisher no chance to Withdraw, so Find itself must tell that the entry's
  // process is gone.
  EXPECT_EQ(RpcDirectory::Find(L"KVRuntimeLogger", &found), MK_E_UNAVAILABLE);
  // The name is free for the next publisher.
  CRpcPublication next;
  // The dead publisher's name can be claimed again with S_OK, and Find then returns the new bytes
  // {7}, not the old reference.
  EXPECT_EQ(RpcDirectory::Publish(L"KVRuntimeLogger", {7}, &next), S_OK);
  EXPECT_EQ(RpcDirectory::Find(L"KVRuntimeLogger", &found), S_OK);
  EXPECT_EQ(found, std::vector<std::uint8_t>{7});
}

TEST_F(RpcDirectoryTest, NamesStayInsideTheirFolder) {
  // Each name is its own entry, whatever characters it holds.
  const std::wstring names[] = {L"../../etc/passwd", L"a/b", L".", L"\u00e9t\u00e9"};
  // One publication per name, all held until the test ends, so every name is still published while
  // the lookups run.
  std::vector<CRpcPublication> held(std::size(names));
  for (std::size_t i = 0; i < std::size(names); ++i) {
    // Name i stores the single byte i + 1, e.g. "a/b" at index 1 stores {2}, so a lookup that
    // reached another name's entry would return the wrong byte.
    ASSERT_EQ(RpcDirectory::Publish(names[i], {static_cast<std::uint8_t>(i + 1)}, &held[i]), S_OK);
  }
  for (std::size_t i = 0; i < std::size(names); ++i) {
    std::vector<std::uint8_t> found;
    ASSERT_EQ(RpcDirectory::Find(names[i], &found), S_OK);
    EXPECT_EQ(found, std::vector<std::uint8_t>{static_cast<std::uint8_t>(i + 1)});
  }
  // Every file under kvcom/names must be named with lowercase hex digits only, so no name, however
  // many slashes or dots it holds, shows up as a path of its own.
  for (const auto& entry : std::filesystem::directory_iterator(m_runtime.Path() + "/kvcom/names")) {
    EXPECT_EQ(entry.path().filename().string().find_first_not_of("0123456789abcdef"), std::string::npos);
  }

  CRpcPublication none;
  std::vector<std::uint8_t> found;
  // An empty name, a 121-character name and an empty reference are each refused with E_INVALIDARG;
  // Find refuses the over-long name the same way.
  EXPECT_EQ(RpcDirectory::Publish(L"", kReference, &none), E_INVALIDARG);
  EXPECT_EQ(RpcDirectory::Publish(std::wstring(121, L'x'), kReference, &none), E_INVALIDARG);
  EXPECT_EQ(RpcDirectory::Publish(L"x", {}, &none), E_INVALIDARG);
  EXPECT_EQ(RpcDirectory::Find(std::wstring(121, L'x'), &found), E_INVALIDARG);
  EXPECT_EQ(RpcDirectory::Find(L"never published", &found), MK_E_UNAVAILABLE);
}

TEST_F(RpcDirectoryTest, WithoutRuntimeFolderNothingIsShared) {
  ::unsetenv("XDG_RUNTIME_DIR");
  // With XDG_RUNTIME_DIR unset, Publish and Find both fail with
  // HRESULT_FROM_WIN32(ERROR_ENVVAR_NOT_FOUND).
  CRpcPublication publication;
  std::vector<std::uint8_t> found;
  EXPECT_EQ(RpcDirectory::Publish(L"KVRuntimeLogger", kReference, &publication),
            HRESULT_FROM_WIN32(ERROR_ENVVAR_NOT_FOUND));
  EXPECT_EQ(RpcDirectory::Find(L"KVRuntimeLogger", &found), HRESULT_FROM_WIN32(ERROR_ENVVAR_NOT_FOUND));
}

}  // namespace
