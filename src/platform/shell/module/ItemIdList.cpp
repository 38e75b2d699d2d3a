/*
 * Builds and reads item id lists holding one id. Each id is a USHORT byte count that includes
 * itself, then the path bytes without a terminator, then a zero USHORT that ends the list. Make
 * allocates this layout with CoTaskMemAlloc, and PathOf checks and parses it back.
 */
#include "platform/shell/module/ItemIdList.h"

#include <cstddef>
#include <cstring>
#include <limits>

#include "platform/com/ComApi.h"

namespace {

constexpr std::size_t kHeader = sizeof(USHORT);

}  // namespace

LPITEMIDLIST CItemIdList::Make(const std::string& strPath) {
  // For example, "/a/b" gives cbId 6, and the allocation adds 2 bytes for the end, 8 in all.
  const std::size_t cbId = kHeader + strPath.size();
  // A count over 65535 cannot be stored. An empty path would give a count PathOf rejects.
  if (strPath.empty() || cbId > std::numeric_limits<USHORT>::max()) return nullptr;
  auto* pBytes = static_cast<BYTE*>(CoTaskMemAlloc(cbId + kHeader));
  if (!pBytes) return nullptr;
  const USHORT cb = static_cast<USHORT>(cbId);
  const USHORT cbEnd = 0;
  // memcpy writes the counts at any alignment, in native byte order.
  std::memcpy(pBytes, &cb, kHeader);
  std::memcpy(pBytes + kHeader, strPath.data(), strPath.size());
  std::memcpy(pBytes + cbId, &cbEnd, kHeader);
  return reinterpret_cast<LPITEMIDLIST>(pBytes);
}

std::optional<std::string> CItemIdList::PathOf(LPCITEMIDLIST pidl) {
  if (!pidl) return std::nullopt;
  const auto* pBytes = reinterpret_cast<const BYTE*>(pidl);
  USHORT cb = 0;
  std::memcpy(&cb, pBytes, kHeader);
  // A count of 2 or less holds no path bytes.
  if (cb <= kHeader) return std::nullopt;
  USHORT cbEnd = 1;
  // The end marker must come right after the first id, so lists of more than one id are rejected.
  std::memcpy(&cbEnd, pBytes + cb, kHeader);
  if (cbEnd != 0) return std::nullopt;  // one id, then the end
  std::string strPath(reinterpret_cast<const char*>(pBytes + kHeader), cb - kHeader);
  // An embedded NUL is rejected, so the string is the whole path.
  if (strPath.find('\0') != std::string::npos) return std::nullopt;
  return strPath;
}
