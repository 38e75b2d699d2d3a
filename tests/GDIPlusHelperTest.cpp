// The GDI+ helper: encoder look-up by MIME type, start-up owners side by
// side, and loading pictures into the picture holder.
#include <gtest/gtest.h>

#include <memory>

#include "fixtures/photos/PhotoTestSupport.h"
#include "GDIPlusHelper.h"

using GDIPlusHelper::CGDIPlus;
using namespace PhotoTest;

namespace {

// The class id that GetEncoderClsid is expected to give for exactly "image/jpeg"; the later tests
// save pictures through it.
const CLSID kJpeg{0x557cf401, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};

TEST(GDIPlusHelperTest, FindsEncodersByTheirExactMimeType) {
  CGDIPlus gdiplus;
  ASSERT_TRUE(gdiplus.IsInitialized());
  CLSID clsid{};
  EXPECT_EQ(CGDIPlus::GetEncoderClsid(L"image/jpeg", &clsid), S_OK);
  EXPECT_EQ(clsid, kJpeg);
  // Matching is exact: a change of case, a trailing space, a prefix or an empty string all fail,
  // and on failure the out-parameter keeps whatever it held.
  for (const wchar_t* mime : {L"IMAGE/JPEG", L"image/jpg", L"image/jpeg ", L"image/", L""}) {
    CLSID untouched = GUID_NULL;
    EXPECT_EQ(CGDIPlus::GetEncoderClsid(mime, &untouched), E_FAIL);
    EXPECT_EQ(untouched, GUID_NULL);
  }
  EXPECT_EQ(CGDIPlus::GetEncoderClsid(nullptr, &clsid), E_FAIL);
  // GetEncoderIndex gives the encoder's position in GDI+'s list (bmp at 0, png at 4 here), or -1
  // for a type with no encoder.
  EXPECT_EQ(CGDIPlus::GetEncoderIndex(L"image/bmp", &clsid), 0);
  EXPECT_EQ(CGDIPlus::GetEncoderIndex(L"image/png", &clsid), 4);
  EXPECT_EQ(CGDIPlus::GetEncoderIndex(L"image/webp", &clsid), -1);
}

TEST(GDIPlusHelperTest, OwnersMayGoInEitherOrder) {
  for (const bool bFirstGoesFirst : {true, false}) {
    auto first = std::make_unique<CGDIPlus>();
    auto second = std::make_unique<CGDIPlus>();
    ASSERT_TRUE(first->IsInitialized() && second->IsInitialized());
    (bFirstGoesFirst ? first : second).reset();
    GDIPlusHelper::PicturePtr picture =
        GDIPlusHelper::LoadPictureFromStream(StreamOf(ReadFile(PhotoPath("quadrants.jpg"))));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->GetWidth(), 320u);
    CComPtr<IStream> stream = StreamOf({});
    EXPECT_EQ(picture->Save(stream, &kJpeg), Gdiplus::Ok);
  }
}

TEST(GDIPlusHelperTest, AnUndecodableStreamGivesAnEmptyPictureThatCannotBeSaved) {
  CGDIPlus gdiplus;
  // Four bytes that are no image still give a non-null picture, but it is 0 by 0 and its Save
  // fails.
  GDIPlusHelper::PicturePtr picture = GDIPlusHelper::LoadPictureFromStream(StreamOf({'n', 'o', 'p', 'e'}));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->GetWidth(), 0u);
  EXPECT_EQ(picture->GetHeight(), 0u);
  CComPtr<IStream> stream = StreamOf({});
  EXPECT_NE(picture->Save(stream, &kJpeg), Gdiplus::Ok);
}

}  // namespace
