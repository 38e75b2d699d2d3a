#include "platform/com/ModuleList.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr const char* kGetterName = "DllGetClassObject";

// The dynamic symbol and string tables of one loaded object, with its hash
// tables (GNU, else System V) to look a name up in them.
struct SDynamicTables {
  const ElfW(Sym)* pSymbols = nullptr;
  const char* pszStrings = nullptr;
  const std::uint32_t* pGnuHash = nullptr;
  const ElfW(Word)* pSysvHash = nullptr;
};

// The loader may have turned the table addresses into absolute ones in place
// (glibc does on most machines) or left them relative to the load address.
template <class T>
const T* TableAddress(const dl_phdr_info* info, ElfW(Addr) value) {
  return reinterpret_cast<const T*>(value < info->dlpi_addr ? info->dlpi_addr + value : value);
}

SDynamicTables DynamicTables(const dl_phdr_info* info) {
  SDynamicTables tables;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    if (info->dlpi_phdr[i].p_type != PT_DYNAMIC) continue;
    for (auto* pDyn = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
         pDyn->d_tag != DT_NULL; ++pDyn) {
      const ElfW(Addr) value = pDyn->d_un.d_ptr;
      if (pDyn->d_tag == DT_SYMTAB) tables.pSymbols = TableAddress<ElfW(Sym)>(info, value);
      if (pDyn->d_tag == DT_STRTAB) tables.pszStrings = TableAddress<char>(info, value);
      if (pDyn->d_tag == DT_GNU_HASH) tables.pGnuHash = TableAddress<std::uint32_t>(info, value);
      if (pDyn->d_tag == DT_HASH) tables.pSysvHash = TableAddress<ElfW(Word)>(info, value);
    }
  }
  return tables;
}

// A definition that dlsym would hand out: global or weak, and not undefined.
bool IsDefinition(const SDynamicTables& tables, std::uint32_t index, const char* pszName) {
  const ElfW(Sym)& symbol = tables.pSymbols[index];
  const unsigned char binding = symbol.st_info >> 4;  // ELF32_ST_BIND and ELF64_ST_BIND alike
  return symbol.st_shndx != SHN_UNDEF && (binding == STB_GLOBAL || binding == STB_WEAK) &&
         std::strcmp(tables.pszStrings + symbol.st_name, pszName) == 0;
}

bool GnuHashDefines(const SDynamicTables& tables, const char* pszName) {
  std::uint32_t hash = 5381;
  for (const char* p = pszName; *p; ++p) hash = hash * 33 + static_cast<unsigned char>(*p);
  const std::uint32_t* h = tables.pGnuHash;
  const std::uint32_t nBuckets = h[0], symOffset = h[1], nBloomWords = h[2], bloomShift = h[3];
  if (nBuckets == 0 || nBloomWords == 0) return false;
  const auto* pBloom = reinterpret_cast<const ElfW(Addr)*>(h + 4);
  const auto* pBuckets = reinterpret_cast<const std::uint32_t*>(pBloom + nBloomWords);
  const std::uint32_t* pChain = pBuckets + nBuckets;
  constexpr std::uint32_t kBits = sizeof(ElfW(Addr)) * 8;
  const ElfW(Addr) word = pBloom[(hash / kBits) % nBloomWords];
  const ElfW(Addr) mask = (ElfW(Addr){1} << (hash % kBits)) | (ElfW(Addr){1} << ((hash >> bloomShift) % kBits));
  if ((word & mask) != mask) return false;
  for (std::uint32_t index = pBuckets[hash % nBuckets]; index >= symOffset; ++index) {
    const std::uint32_t chainHash = pChain[index - symOffset];
    if ((chainHash | 1) == (hash | 1) && IsDefinition(tables, index, pszName)) return true;
    if (chainHash & 1) return false;  // the end of this bucket's chain
  }
  return false;
}

bool SysvHashDefines(const SDynamicTables& tables, const char* pszName) {
  ElfW(Word) hash = 0;
  for (const char* p = pszName; *p; ++p) {
    hash = (hash << 4) + static_cast<unsigned char>(*p);
    hash ^= (hash >> 24) & 0xF0;
  }
  hash &= 0x0FFFFFFF;
  const ElfW(Word)* h = tables.pSysvHash;
  const ElfW(Word) nBuckets = h[0];
  if (nBuckets == 0) return false;
  const ElfW(Word)* pChain = h + 2 + nBuckets;
  for (ElfW(Word) index = h[2 + hash % nBuckets]; index != STN_UNDEF; index = pChain[index])
    if (IsDefinition(tables, index, pszName)) return true;
  return false;
}

// Whether the object itself exports the name, read from its own dynamic
// symbol table: no loader call, which may not run under dl_iterate_phdr.
bool ExportsName(const dl_phdr_info* info, const char* pszName) {
  const SDynamicTables tables = DynamicTables(info);
  if (!tables.pSymbols || !tables.pszStrings) return false;
  if (tables.pGnuHash) return GnuHashDefines(tables, pszName);
  if (tables.pSysvHash) return SysvHashDefines(tables, pszName);
  return false;
}

int CollectPath(dl_phdr_info* info, size_t, void* data) {
  // The main program and the vDSO have no file name here.
  if (info->dlpi_name && info->dlpi_name[0] && ExportsName(info, kGetterName))
    static_cast<std::vector<std::string>*>(data)->emplace_back(info->dlpi_name);
  return 0;
}

}  // namespace

CModuleList::CModuleList() {
  // The loader's list is walked first and opened afterwards, so that no
  // loader call runs while dl_iterate_phdr holds the loader's lock.
  for (const std::string& path : LoadedPaths()) AddModule(path);
}

CModuleList::~CModuleList() {
  for (void* handle : m_handles) dlclose(handle);
}

std::vector<std::string> CModuleList::LoadedPaths() {
  // Only the objects that export a getter are opened: opening an object that
  // was loaded as another's dependency makes the loader work out its whole
  // dependency tree, which for the hundred libraries of a process costs more
  // than the activation itself.
  std::vector<std::string> paths;
  dl_iterate_phdr(&CollectPath, &paths);
  return paths;
}

void CModuleList::AddModule(const std::string& path) {
  // RTLD_NOLOAD: a module unloaded since the walk is skipped, not reloaded.
  void* handle = dlopen(path.c_str(), RTLD_NOLOAD | RTLD_LAZY);
  if (!handle) return;
  m_handles.push_back(handle);
  // The same getter may be found twice when two names lead to one object.
  auto getter = reinterpret_cast<LPFNGETCLASSOBJECT>(dlsym(handle, kGetterName));
  if (getter && std::find(m_getters.begin(), m_getters.end(), getter) == m_getters.end())
    m_getters.push_back(getter);
}
