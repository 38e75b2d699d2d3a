/*
 * Remembers, per file path, what was learned about one version of a file: its sniffed MIME type
 * and its libavformat probe. Entries live in a fixed-capacity list guarded by one mutex, and the
 * least recently used entry is evicted when the list is full. Find matches the whole version,
 * while EntryFor matches only the path, so a newer version of a file replaces its older entry
 * instead of adding another.
 */
#include "family/RoRezuVezo/ProbeCache.h"

#include <algorithm>

#include "family/RoRezuVezo/ContentSniffer.h"

namespace RoRezuVezo {

CProbeCache& CProbeCache::Instance() {
  static CProbeCache cache;
  return cache;
}

// A hit refreshes the entry's last use and returns a copy. A miss returns an empty SProbedFile.
SProbedFile CProbeCache::Find(const CFileVersion& version) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (SEntry& entry : m_vecEntries) {
    if (!(entry.version == version)) continue;
    entry.ullLastUse = ++m_ullUses;
    return entry.file;
  }
  return {};
}

HRESULT CProbeCache::SniffStream(IStream* pStream, const std::vector<BYTE>& vecHead, const CFileVersion* pVersion,
                                 std::string& strMimeType) {
  // Find releases the lock before sniffing, so two threads can sniff the same file and the later
  // keep wins.
  if (pVersion) strMimeType = Find(*pVersion).strMimeType;
  if (!strMimeType.empty()) return S_OK;
  const HRESULT hr = CContentSniffer::SniffStream(pStream, vecHead, strMimeType);
  // Only S_OK results are kept.
  if (pVersion && hr == S_OK) KeepMimeType(*pVersion, strMimeType);
  return hr;
}

void CProbeCache::KeepMimeType(const CFileVersion& version, const std::string& strMimeType) {
  // Nothing is kept for a version whose IsCurrent is false.
  if (!version.IsCurrent()) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  EntryFor(version).file.strMimeType = strMimeType;
}

void CProbeCache::KeepMediaProbe(const CFileVersion& version, const SMediaProbe& probe) {
  if (!version.IsCurrent()) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  EntryFor(version).file.probe = probe;
}

// The caller must hold m_mutex. A new version of a known path resets its slot, dropping the old
// MIME type and probe together. When the path is unknown, an entry is appended while below
// kCapacity, and otherwise the slot with the smallest ullLastUse is reused.
CProbeCache::SEntry& CProbeCache::EntryFor(const CFileVersion& version) {
  auto it = std::find_if(m_vecEntries.begin(), m_vecEntries.end(),
                         [&](const SEntry& entry) { return entry.version.HasSamePathAs(version); });
  if (it == m_vecEntries.end() && m_vecEntries.size() < kCapacity) {
    it = m_vecEntries.insert(m_vecEntries.end(), SEntry{version, {}, 0});
  } else if (it == m_vecEntries.end()) {
    it = std::min_element(m_vecEntries.begin(), m_vecEntries.end(),
                          [](const SEntry& a, const SEntry& b) { return a.ullLastUse < b.ullLastUse; });
  }
  if (!(it->version == version)) *it = SEntry{version, {}, 0};
  // Each touch takes a larger stamp, so the smallest stamp marks the least recently used entry.
  it->ullLastUse = ++m_ullUses;
  return *it;
}

}  // namespace RoRezuVezo
