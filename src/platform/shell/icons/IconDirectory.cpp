/*
 * Models one icon-theme sub-directory from index.theme and measures it against a requested pixel
 * size. FromIndex reads Size, Type, MinSize, MaxSize, Threshold and Scale through CKeyFile, fills
 * in defaults, and hands them to the private constructor. Lowest and Highest turn the type into
 * the pixel range that MatchesSize and SizeDistance share.
 */
#include "platform/shell/icons/IconDirectory.h"

#include <cstdlib>
#include <utility>

#include "platform/shell/icons/KeyFile.h"

namespace {

constexpr int kDefaultThreshold = 2;

CIconDirectory::EType TypeFromText(const std::optional<std::string>& strType) {
  // An absent Type compares unequal to both texts, so missing and unknown types both become
  // Threshold.
  if (strType == "Fixed") return CIconDirectory::EType::Fixed;
  if (strType == "Scalable") return CIconDirectory::EType::Scalable;
  return CIconDirectory::EType::Threshold;
}

}  // namespace

CIconDirectory::CIconDirectory(std::string strSubdir, EType eType, int nSize, int nMinSize,
                               int nMaxSize, int nThreshold, int nScale)
    : m_strSubdir(std::move(strSubdir)),
      m_eType(eType),
      m_nSize(nSize),
      m_nMinSize(nMinSize),
      m_nMaxSize(nMaxSize),
      m_nThreshold(nThreshold),
      m_nScale(nScale) {}

std::optional<CIconDirectory> CIconDirectory::FromIndex(const CKeyFile& index,
                                                        const std::string& strSubdir) {
  const char* pszGroup = strSubdir.c_str();
  const std::optional<int> nSize = index.Integer(pszGroup, "Size");
  // A missing, zero or negative Size rejects the directory, since every range is built on it.
  if (!nSize || *nSize <= 0) return std::nullopt;
  const int nScale = index.Integer(pszGroup, "Scale").value_or(1);
  // MinSize and MaxSize default to Size, and a Scale below 1 becomes 1.
  return CIconDirectory(strSubdir, TypeFromText(index.String(pszGroup, "Type")), *nSize,
                        index.Integer(pszGroup, "MinSize").value_or(*nSize),
                        index.Integer(pszGroup, "MaxSize").value_or(*nSize),
                        index.Integer(pszGroup, "Threshold").value_or(kDefaultThreshold),
                        nScale > 0 ? nScale : 1);
}

int CIconDirectory::Lowest() const {
  switch (m_eType) {
    case EType::Fixed: return m_nSize;
    case EType::Scalable: return m_nMinSize;
    // Size 32 with Threshold 2 serves 30 through 34.
    case EType::Threshold: return m_nSize - m_nThreshold;
  }
  // Reached only for a value outside the three enumerators.
  return m_nSize;
}

int CIconDirectory::Highest() const {
  switch (m_eType) {
    case EType::Fixed: return m_nSize;
    case EType::Scalable: return m_nMaxSize;
    case EType::Threshold: return m_nSize + m_nThreshold;
  }
  return m_nSize;
}

bool CIconDirectory::MatchesSize(int nSize) const {
  // A scaled directory never matches as is; only SizeDistance weighs it.
  return m_nScale == 1 && Lowest() <= nSize && nSize <= Highest();
}

int CIconDirectory::SizeDistance(int nSize) const {
  // A directory of scale 2 holds pictures twice its nominal sizes.
  const int nLowest = Lowest() * m_nScale;
  // For example, Scalable 16..256 at scale 2 covers 32..512 pixels, so a request for 600 is 88
  // away and one for 24 is 8 away.
  const int nHighest = Highest() * m_nScale;
  if (nSize < nLowest) return nLowest - nSize;
  if (nSize > nHighest) return nSize - nHighest;
  return 0;
}
