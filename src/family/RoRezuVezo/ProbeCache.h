// CProbeCache: what was read from the few files read last, so that the reads
// of one request (the media type first, then the cover art) sniff and probe
// a file once. Entries are found by the file's version (path, inode, size,
// times to the nanosecond): a changed file is read again. Thread-safe; one
// per process.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "family/RoRezuVezo/FileVersion.h"
#include "family/RoRezuVezo/MediaReader.h"

namespace RoRezuVezo {

// What is known of one file; empty parts were not read yet.
struct SProbedFile {
  // As libmagic named the content.
  std::string strMimeType;
  // What libavformat found.
  std::optional<SMediaProbe> probe;
};

class CProbeCache {
 public:
  // Files kept at most; the one used longest ago gives way.
  static constexpr size_t kCapacity = 8;

  static CProbeCache& Instance();

  // What is known of the file at this version.
  SProbedFile Find(const CFileVersion& version);
  // CContentSniffer::SniffStream, answered from what an earlier sniff of
  // the unchanged file found; pVersion (null: the stream reads no file that
  // can be kept) is the version of the file that pStream reads.
  HRESULT SniffStream(IStream* pStream, const std::vector<BYTE>& vecHead, const CFileVersion* pVersion,
                      std::string& strMimeType);
  // Keep what was read from the file at this version, unless the file has
  // changed since the version was taken.
  void KeepMimeType(const CFileVersion& version, const std::string& strMimeType);
  void KeepMediaProbe(const CFileVersion& version, const SMediaProbe& probe);

 private:
  struct SEntry {
    CFileVersion version;
    SProbedFile file;
    std::uint64_t ullLastUse = 0;
  };

  CProbeCache() = default;
  // The entry of the file at this version's path, emptied when it held
  // another version; a new entry in place of the one used longest ago when
  // there is none.
  SEntry& EntryFor(const CFileVersion& version);

  std::mutex m_mutex;
  std::vector<SEntry> m_vecEntries;
  std::uint64_t m_ullUses = 0;
};

}  // namespace RoRezuVezo
