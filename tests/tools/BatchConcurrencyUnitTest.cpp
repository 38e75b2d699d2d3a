// The share of libvips threads each kvthumb batch worker gets.
#include <gtest/gtest.h>

#include "BatchConcurrency.h"
#include "BatchMemory.h"

namespace {

TEST(BatchConcurrency, CoresAreSharedAmongWorkersUnlessTheUserChose) {
  const struct {
    unsigned cores;
    unsigned jobs;
    const char* user;  // VIPS_CONCURRENCY as the user left it
    const char* value;  // what the batch sets; "" leaves it alone
  } cases[] = {
      {2, 2, nullptr, "1"},
      {8, 2, nullptr, "4"},
      {8, 3, nullptr, "3"},    // 2.67 rounds to the nearest
      {4, 3, nullptr, "1"},    // 1.33
      {16, 5, nullptr, "3"},   // 3.2
      {2, 16, nullptr, "1"},   // more workers than cores: one each
      {0, 4, nullptr, "1"},    // cores unknown
      {8, 1, nullptr, ""},     // one worker: libvips' own default fits
      {8, 0, nullptr, ""},
      {8, 2, "6", ""},         // the user's choice wins
      {8, 2, "1", ""},
      {8, 2, "3x", ""},        // libvips reads the leading number
      {8, 2, "", "4"},         // values libvips ignores are replaced
      {8, 2, "0", "4"},
      {8, 2, "-2", "4"},
      {8, 2, "many", "4"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VipsConcurrencyFor(c.cores, c.jobs, c.user), c.value)
        << c.cores << " cores, " << c.jobs << " jobs, user " << (c.user ? c.user : "(unset)");
  }
}

// The batch keeps its buffers in the allocator's heaps unless the user tuned
// the allocator through its environment.
TEST(BatchMemory, TheUsersAllocatorSettingsStand) {
  EXPECT_FALSE(AllocatorTunedByUser(nullptr, nullptr, nullptr));
  EXPECT_FALSE(AllocatorTunedByUser("glibc.rtld.nns=2", nullptr, nullptr));
  EXPECT_TRUE(AllocatorTunedByUser("glibc.malloc.arena_max=1", nullptr, nullptr));
  EXPECT_TRUE(AllocatorTunedByUser(nullptr, "65536", nullptr));
  EXPECT_TRUE(AllocatorTunedByUser(nullptr, nullptr, "0"));
}

}  // namespace
