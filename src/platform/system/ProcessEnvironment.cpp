#include "platform/system/ProcessEnvironment.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Serialises this process's own changes made here. glibc's setenv and
// unsetenv take a lock of their own that cannot be shared; they are for
// programs that change the environment before they start threads.
std::mutex g_mutex;
// Every array and entry published here, so that none is freed while a
// reader may still hold it (and none is reported as leaked). They outlive
// the static destructors: the environment is read until the process is gone.
struct SPublished {
  std::vector<std::unique_ptr<char*[]>> arrays;
  std::vector<std::unique_ptr<std::string>> entries;
};
SPublished& Published() {
  static auto* pPublished = new SPublished;
  return *pPublished;
}

// Whether entry ("NAME=value") is the variable name.
bool IsEntryOf(const char* pszEntry, const char* pszName, std::size_t cchName) {
  return std::strncmp(pszEntry, pszName, cchName) == 0 && pszEntry[cchName] == '=';
}

// The entries of the environment now, less those of name.
std::vector<char*> EntriesWithout(const char* pszName) {
  const std::size_t cchName = std::strlen(pszName);
  std::vector<char*> entries;
  for (char** ppEntry = environ; ppEntry && *ppEntry; ++ppEntry) {
    if (!IsEntryOf(*ppEntry, pszName, cchName)) entries.push_back(*ppEntry);
  }
  return entries;
}

// Makes entries the environment: copied into a new array, which every
// getenv from here on walks. The store is atomic and releases the array's
// contents, so a reader that sees the new pointer sees whole entries.
// The array is kept before it is published, so running out of memory can
// never free an array that is the environment.
void Publish(const std::vector<char*>& entries) {
  auto& array = Published().arrays.emplace_back(std::make_unique<char*[]>(entries.size() + 1));
  std::copy(entries.begin(), entries.end(), array.get());
  array[entries.size()] = nullptr;
  __atomic_store_n(&environ, array.get(), __ATOMIC_RELEASE);
}

}  // namespace

bool AddToEnvironment(const char* pszName, const char* pszValue) noexcept {
  std::lock_guard lock(g_mutex);
  if (std::getenv(pszName)) return false;
  try {
    const auto& entry =
        Published().entries.emplace_back(std::make_unique<std::string>(std::string(pszName) + "=" + pszValue));
    std::vector<char*> entries = EntriesWithout(pszName);
    entries.push_back(entry->data());
    Publish(entries);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void RemoveFromEnvironment(const char* pszName) noexcept {
  std::lock_guard lock(g_mutex);
  if (!std::getenv(pszName)) return;
  try {
    Publish(EntriesWithout(pszName));
  } catch (const std::bad_alloc&) {
  }
}
