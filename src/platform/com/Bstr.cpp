// BSTR allocation: a 32-bit byte length, then the characters, then a NUL.
#include "platform/com/Bstr.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <limits>

namespace {

using Prefix = std::uint32_t;

Prefix* PrefixOf(BSTR bstr) { return reinterpret_cast<Prefix*>(bstr) - 1; }

// Allocates a BSTR of byteLen bytes plus a wide NUL, all zeroed, then copies
// byteLen bytes of src (when given) into it.
BSTR AllocBytes(const void* src, std::size_t byteLen) {
  if (byteLen > std::numeric_limits<Prefix>::max() - 2 * sizeof(OLECHAR)) return nullptr;
  auto* block = static_cast<Prefix*>(std::calloc(1, sizeof(Prefix) + byteLen + sizeof(OLECHAR)));
  if (!block) return nullptr;
  *block = static_cast<Prefix>(byteLen);
  auto* chars = reinterpret_cast<BSTR>(block + 1);
  if (src && byteLen) std::memcpy(chars, src, byteLen);
  return chars;
}

}  // namespace

BSTR SysAllocString(const OLECHAR* psz) {
  if (!psz) return nullptr;
  return SysAllocStringLen(psz, static_cast<UINT>(std::wcslen(psz)));
}

BSTR SysAllocStringLen(const OLECHAR* pch, UINT cch) {
  if (cch > std::numeric_limits<Prefix>::max() / sizeof(OLECHAR)) return nullptr;
  return AllocBytes(pch, std::size_t{cch} * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(const char* psz, UINT len) { return AllocBytes(psz, len); }

INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT cch) {
  if (!pbstr) return FALSE;
  // psz may point into the old string: copy before freeing.
  BSTR fresh = SysAllocStringLen(psz, cch);
  if (!fresh) return FALSE;
  SysFreeString(*pbstr);
  *pbstr = fresh;
  return TRUE;
}

INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
  if (!pbstr) return FALSE;
  return SysReAllocStringLen(pbstr, psz, psz ? static_cast<UINT>(std::wcslen(psz)) : 0);
}

void SysFreeString(BSTR bstr) {
  if (bstr) std::free(PrefixOf(bstr));
}

UINT SysStringByteLen(BSTR bstr) { return bstr ? *PrefixOf(bstr) : 0; }

UINT SysStringLen(BSTR bstr) { return SysStringByteLen(bstr) / sizeof(OLECHAR); }
