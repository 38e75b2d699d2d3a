/*
 * Walks the loader's list of loaded objects with dl_iterate_phdr, either to list every module or
 * to find the one holding an address and read its version note. A module is named by the mapped
 * address of its first PT_LOAD segment. An address belongs to a module when it falls inside any of
 * that module's PT_LOAD ranges. The version note is looked for in place in each mapped PT_NOTE
 * segment, and each note's sizes are checked against the segment before any of its bytes are read.
 */
#include "platform/system/LoadedModules.h"

#include <link.h>

#include <cstring>

#include "platform/system/KVVersionNote.h"
#include "platform/system/ProcessInfo.h"

namespace {

std::string ModulePath(const dl_phdr_info& info, bool bFirst) {
  // The executable comes first and carries no file name.
  if (bFirst && (!info.dlpi_name || info.dlpi_name[0] == '\0')) return GetHostExecutablePath();
  if (!info.dlpi_name) return {};
  // A name without a slash, such as the vDSO's, is kept as the loader gives it; other paths are
  // made canonical.
  if (!std::strchr(info.dlpi_name, '/')) return info.dlpi_name;
  return CanonicalPath(info.dlpi_name);
}

// The address where the module's first loadable segment is mapped.
HMODULE FirstSegment(const dl_phdr_info& info) {
  for (ElfW(Half) i = 0; i < info.dlpi_phnum; ++i) {
    if (info.dlpi_phdr[i].p_type == PT_LOAD) {
      // dlpi_addr is the load bias, and adding p_vaddr gives the mapped address.
      return reinterpret_cast<HMODULE>(info.dlpi_addr + info.dlpi_phdr[i].p_vaddr);
    }
  }
  // With no PT_LOAD segment the load bias itself is returned.
  return reinterpret_cast<HMODULE>(info.dlpi_addr);
}

bool HoldsAddress(const dl_phdr_info& info, std::uintptr_t address) {
  for (ElfW(Half) i = 0; i < info.dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info.dlpi_phdr[i];
    const std::uintptr_t start = info.dlpi_addr + ph.p_vaddr;
    // Subtracting before comparing keeps start + p_memsz from overflowing: a 0x1000-byte segment
    // at 0x7000 holds 0x7000 through 0x7fff.
    if (ph.p_type == PT_LOAD && address >= start && address - start < ph.p_memsz) return true;
  }
  return false;
}

// alignment must be a power of two: AlignUp(10, 4) is 12, and AlignUp(12, 4) stays 12.
std::size_t AlignUp(std::size_t n, std::size_t alignment) { return (n + alignment - 1) & ~(alignment - 1); }

// Walks the notes of one PT_NOTE segment looking for the version note.
bool FindVersionNote(const unsigned char* pNotes, std::size_t size, std::size_t alignment, SModuleVersion* pVersion) {
  std::size_t pos = 0;
  // pos never passes size, because next is checked against size before it becomes pos.
  while (size - pos >= sizeof(ElfW(Nhdr))) {
    ElfW(Nhdr) header;
    std::memcpy(&header, pNotes + pos, sizeof header);
    const std::size_t nameAt = pos + sizeof header;
    const std::size_t descAt = nameAt + AlignUp(header.n_namesz, alignment);
    const std::size_t next = descAt + AlignUp(header.n_descsz, alignment);
    // A name or descriptor that runs past the segment ends the search. next <= pos catches sizes
    // so large that the sum wraps, which would otherwise loop forever.
    if (descAt > size || next > size || next <= pos) return false;
    // The owner "KVVersion" is 10 bytes with its null and pads to 12, so after the 12-byte header
    // the descriptor starts 24 bytes into the note and the next note 40 bytes in.
    if (header.n_type == KV_VERSION_NOTE_TYPE && header.n_namesz == sizeof(KV_VERSION_NOTE_OWNER) &&
        std::memcmp(pNotes + nameAt, KV_VERSION_NOTE_OWNER, sizeof(KV_VERSION_NOTE_OWNER)) == 0 &&
        header.n_descsz == sizeof(SKVVersionNoteDesc)) {
      SKVVersionNoteDesc desc;
      std::memcpy(&desc, pNotes + descAt, sizeof desc);
      std::memcpy(pVersion->fileVersion, desc.fileVersion, sizeof desc.fileVersion);
      std::memcpy(pVersion->productVersion, desc.productVersion, sizeof desc.productVersion);
      return true;
    }
    pos = next;
  }
  return false;
}

bool ReadVersionNote(const dl_phdr_info& info, SModuleVersion* pVersion) {
  for (ElfW(Half) i = 0; i < info.dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info.dlpi_phdr[i];
    if (ph.p_type != PT_NOTE) continue;
    const auto* pNotes = reinterpret_cast<const unsigned char*>(info.dlpi_addr + ph.p_vaddr);
    // A segment aligned to 8 pads its notes to 8; every other alignment is read as 4.
    const std::size_t alignment = ph.p_align == 8 ? 8 : 4;
    if (FindVersionNote(pNotes, ph.p_memsz, alignment, pVersion)) return true;
  }
  return false;
}

struct SVersionQuery {
  std::uintptr_t address;
  SModuleVersion* pVersion;
  bool bFoundNote = false;
};

}  // namespace

std::vector<SLoadedModule> EnumerateLoadedModules() {
  std::vector<SLoadedModule> modules;
  ::dl_iterate_phdr(
      [](dl_phdr_info* pInfo, std::size_t, void* pData) {
        auto* pModules = static_cast<std::vector<SLoadedModule>*>(pData);
        // The first entry the walk reports is taken as the executable.
        pModules->push_back({ModulePath(*pInfo, pModules->empty()), FirstSegment(*pInfo)});
        return 0;
      },
      &modules);
  return modules;
}

bool ReadModuleVersion(HMODULE hModule, SModuleVersion* pVersion) {
  SVersionQuery query{reinterpret_cast<std::uintptr_t>(hModule), pVersion};
  ::dl_iterate_phdr(
      [](dl_phdr_info* pInfo, std::size_t, void* pData) {
        auto* pQuery = static_cast<SVersionQuery*>(pData);
        if (!HoldsAddress(*pInfo, pQuery->address)) return 0;
        pQuery->bFoundNote = ReadVersionNote(*pInfo, pQuery->pVersion);
        // Returning 1 stops the walk at the first module holding the address, whether or not it
        // carries a note.
        return 1;
      },
      &query);
  return query.bFoundNote;
}
