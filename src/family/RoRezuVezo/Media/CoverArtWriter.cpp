/*
 * Turns each picture found in a tag into a numbered entry in the general container. Pictures are
 * numbered per category, and m_alCount keeps the next index for each category. AddPicture and
 * AddLink both go through AddEntry, which writes the MIME type, description and running count and
 * returns the image key. Each caller then stores the bytes or the URI under that key.
 */
#include "family/RoRezuVezo/Media/CoverArtWriter.h"

#include <limits>

#include "family/RoRezuVezo/RoRezuVezoKeys.h"

namespace RoRezuVezo {
namespace {

// Indexed by COVER_ART_CATEGORY, so the order must match the enum.
constexpr const wchar_t* kCategoryNames[CoverArtCategoryCount] = {kCoverArtFront, kCoverArtBack, kCoverArtBooklet,
                                                                  kCoverArtOther};
constexpr int kPictureTypeFrontCover = 3;
constexpr int kPictureTypeBackCover = 4;
constexpr int kPictureTypeLeafletPage = 5;

std::wstring CoverArtKey(COVER_ART_CATEGORY eCategory, const wchar_t* pszField) {
  // Prefix, category name and field are joined with no separator. The caller appends the index
  // itself where the field needs one.
  return std::wstring(kCoverArtPrefix) + kCategoryNames[eCategory] + pszField;
}

}  // namespace

COVER_ART_CATEGORY CCoverArtWriter::CategoryOfPictureType(int iType) {
  switch (iType) {
    case kPictureTypeFrontCover:
      return CoverArtFront;
    case kPictureTypeBackCover:
      return CoverArtBack;
    case kPictureTypeLeafletPage:
      return CoverArtBooklet;
    default:
      return CoverArtOther;
  }
}

std::wstring CCoverArtWriter::AddEntry(COVER_ART_CATEGORY eCategory, const std::wstring& strMimeType,
                                       const std::wstring& strDescription) {
  // Post-increment: the first picture of a category gets index 0, and the count becomes 1.
  const LONG lIndex = m_alCount[eCategory]++;
  const std::wstring strIndex = std::to_wstring(lIndex);
  // Only the first picture of a category also fills the key without an index.
  if (lIndex == 0) m_pGeneral->SetString(CoverArtKey(eCategory, L"MimeType.").c_str(), strMimeType.c_str());
  m_pGeneral->SetString(CoverArtKey(eCategory, L"MimeType.").append(strIndex).c_str(), strMimeType.c_str());
  m_pGeneral->SetString(CoverArtKey(eCategory, L"Description.").append(strIndex).c_str(), strDescription.c_str());
  // Rewritten after every entry with the new total. After two front covers, the front Count is 2.
  m_pGeneral->SetLong(CoverArtKey(eCategory, L"Count").c_str(), m_alCount[eCategory]);
  return CoverArtKey(eCategory, L"Image.").append(strIndex);
}

void CCoverArtWriter::AddPicture(COVER_ART_CATEGORY eCategory, const std::wstring& strMimeType,
                                 const std::wstring& strDescription, const BYTE* pData, size_t cbData) {
  // A picture too large for a ULONG length is dropped before AddEntry runs, so it takes no index
  // and leaves the count unchanged.
  if (cbData > std::numeric_limits<ULONG>::max()) return;
  const std::wstring strImageKey = AddEntry(eCategory, strMimeType, strDescription);
  static const BYTE kNoData = 0;
  // Null data is stored as an empty value, with a non-null pointer still passed.
  m_pGeneral->SetBytes(strImageKey.c_str(), pData ? pData : &kNoData, pData ? static_cast<ULONG>(cbData) : 0);
}

void CCoverArtWriter::AddLink(COVER_ART_CATEGORY eCategory, const std::wstring& strDescription,
                              const std::wstring& strUri) {
  const std::wstring strImageKey = AddEntry(eCategory, kLinkedPictureMimeType, strDescription);
  m_pGeneral->SetString(strImageKey.c_str(), strUri.c_str());
}

}  // namespace RoRezuVezo
