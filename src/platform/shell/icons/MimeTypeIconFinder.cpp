#include "platform/shell/icons/MimeTypeIconFinder.h"

#include "platform/shell/icons/IconTheme.h"
#include "platform/shell/icons/MimeTypeIcons.h"

std::string CMimeTypeIconFinder::IconFileForMimeType(const std::string& strMimeType,
                                                     int nSize) noexcept {
  try {
    const std::vector<std::string> names = CMimeTypeIcons::ForProcess()->IconNames(strMimeType);
    return CIconTheme::ForProcess()->FindIcon(names, nSize);
  } catch (...) {
    // Only memory can run out here; no icon is the answer then.
    return {};
  }
}
