// Writes pictures found in tags as cover-art keys of the general container:
// "VUDA.MetaData.CoverArt<Category>MimeType.<n>", "…Image.<n>" (Bytes, or a
// String URI when the MIME type is "-->"), "…Description.<n>" and the Long
// "VUDA.MetaData.CoverArt<Category>Count". The MIME type of picture 0 also
// stands under the key without index ("…MimeType."), which the cover-art
// extractor reads.
#pragma once

#include <string>

#include "family/RoRezuVezo/RoRezuVezoInterfaces.h"

namespace RoRezuVezo {

enum COVER_ART_CATEGORY { CoverArtFront = 0, CoverArtBack, CoverArtBooklet, CoverArtOther, CoverArtCategoryCount };

class CCoverArtWriter {
 public:
  explicit CCoverArtWriter(IPropertyContainer* pGeneral) : m_pGeneral(pGeneral) {}

  // The category of an ID3v2 / FLAC / ASF picture type: front cover (3),
  // back cover (4), leaflet page (5), anything else.
  static COVER_ART_CATEGORY CategoryOfPictureType(int iType);

  // An embedded picture.
  void AddPicture(COVER_ART_CATEGORY eCategory, const std::wstring& strMimeType, const std::wstring& strDescription,
                  const BYTE* pData, size_t cbData);
  // A picture named by a URI.
  void AddLink(COVER_ART_CATEGORY eCategory, const std::wstring& strDescription, const std::wstring& strUri);

 private:
  // Writes the MIME type, description and count of the next picture of the
  // category and returns the image key.
  std::wstring AddEntry(COVER_ART_CATEGORY eCategory, const std::wstring& strMimeType,
                        const std::wstring& strDescription);

  IPropertyContainer* m_pGeneral;
  LONG m_alCount[CoverArtCategoryCount] = {};
};

}  // namespace RoRezuVezo
