/*
 * Joins two path parts so that exactly one separator stands between them: "a/" with "/b" drops one
 * to give "a/b", and "a" with "b" inserts one.
 */
#include "appfolders/TarnPath.h"

namespace TarnPath {

std::wstring Join(std::wstring_view strFirst, std::wstring_view strSecond) {
  if (strFirst.empty()) return std::wstring(strSecond);
  if (strSecond.empty()) return std::wstring(strFirst);
  const bool bFirstEnds = strFirst.back() == Separator;
  const bool bSecondStarts = strSecond.front() == Separator;
  std::wstring strResult(strFirst);
  if (bFirstEnds && bSecondStarts) {
    strResult.pop_back();
  } else if (!bFirstEnds && !bSecondStarts) {
    strResult += Separator;
  }
  strResult += strSecond;
  return strResult;
}

}  // namespace TarnPath
