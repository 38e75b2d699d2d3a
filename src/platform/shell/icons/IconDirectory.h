// One sub-directory of an icon theme as its index.theme describes it: the
// nominal size, the sizes it serves and its scale.
#pragma once

#include <optional>
#include <string>

class CKeyFile;

class CIconDirectory {
 public:
  enum class EType { Fixed, Scalable, Threshold };

  // The directory strSubdir from the index; none when it has no group or no
  // valid Size there.
  static std::optional<CIconDirectory> FromIndex(const CKeyFile& index, const std::string& strSubdir);

  const std::string& Subdir() const { return m_strSubdir; }

  // Whether an icon of nSize pixels at scale 1 may be taken from here as is:
  // a Fixed directory of that size, a Scalable one whose MinSize..MaxSize
  // holds it, a Threshold one within Threshold of its Size.
  bool MatchesSize(int nSize) const;
  // How far the icons here are from nSize pixels at scale 1; 0 inside the
  // range the directory serves.
  int SizeDistance(int nSize) const;

 private:
  CIconDirectory(std::string strSubdir, EType eType, int nSize, int nMinSize, int nMaxSize,
                 int nThreshold, int nScale);

  // The smallest and largest pixel counts that the directory serves.
  int Lowest() const;
  int Highest() const;

  std::string m_strSubdir;
  EType m_eType;
  int m_nSize;
  int m_nMinSize;
  int m_nMaxSize;
  int m_nThreshold;
  int m_nScale;
};
