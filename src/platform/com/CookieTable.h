// A process-wide table of registrations keyed by cookie, for the running
// object table and the global interface table. Entries hold their references;
// a removed entry is handed back so that it is released outside the lock
// (releasing may run arbitrary code, even code that calls the table).
#pragma once

#include <map>
#include <mutex>
#include <optional>

#include "platform/com/ComTypes.h"

template <class Entry>
class CCookieTable {
 public:
  // The new entry's cookie; never 0.
  DWORD Add(Entry entry) {
    std::lock_guard lock(m_lock);
    while (m_nextCookie == 0 || m_entries.count(m_nextCookie)) ++m_nextCookie;
    DWORD cookie = m_nextCookie++;
    m_entries.emplace(cookie, std::move(entry));
    return cookie;
  }

  std::optional<Entry> Remove(DWORD cookie) {
    std::lock_guard lock(m_lock);
    auto it = m_entries.find(cookie);
    if (it == m_entries.end()) return std::nullopt;
    std::optional<Entry> removed(std::move(it->second));
    m_entries.erase(it);
    return removed;
  }

  std::optional<Entry> Find(DWORD cookie) const {
    std::lock_guard lock(m_lock);
    auto it = m_entries.find(cookie);
    if (it == m_entries.end()) return std::nullopt;
    return it->second;
  }

  // A copy of the earliest entry that pred accepts.
  template <class Pred>
  std::optional<Entry> FindFirst(Pred pred) const {
    std::lock_guard lock(m_lock);
    for (const auto& [cookie, entry] : m_entries)
      if (pred(entry)) return entry;
    return std::nullopt;
  }

 private:
  mutable std::mutex m_lock;
  std::map<DWORD, Entry> m_entries;
  DWORD m_nextCookie = 1;
};
