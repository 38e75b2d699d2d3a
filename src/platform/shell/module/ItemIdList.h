// Item id lists of this namespace: one id holding a path in UTF-8 (absolute
// from the desktop, a name from a folder), from the shell allocator.
#pragma once

#include <optional>
#include <string>

#include "platform/shell/ShellNamespace.h"

class CItemIdList {
 public:
  // A new list holding strPath; null when it does not fit an id (64 KiB) or
  // no memory is left. The caller frees it with the shell allocator.
  static LPITEMIDLIST Make(const std::string& strPath);
  // The path a list holds; none for a null or malformed list.
  static std::optional<std::string> PathOf(LPCITEMIDLIST pidl);
};
