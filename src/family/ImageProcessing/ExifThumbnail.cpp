/*
 * Copies the thumbnail that libexif finds in the EXIF blob libvips attached to a picture.
 */
#include "family/ImageProcessing/ExifThumbnail.h"

#include <climits>
#include <memory>

#include <libexif/exif-data.h>

namespace ImageProcess {

bool ReadExifThumbnail(VipsImage* picture, std::vector<unsigned char>& out) {
  if (vips_image_get_typeof(picture, VIPS_META_EXIF_NAME) == 0) return false;
  const void* pBlob = nullptr;
  std::size_t cbBlob = 0;
  if (vips_image_get_blob(picture, VIPS_META_EXIF_NAME, &pBlob, &cbBlob) != 0) {
    // The failed lookup's libvips error is cleared so that no later caller reports it.
    vips_error_clear();
    return false;
  }
  // libexif takes the blob size as unsigned int, so a larger blob is refused rather than
  // truncated.
  if (cbBlob > UINT_MAX) return false;
  std::unique_ptr<ExifData, decltype(&exif_data_unref)> exif(
      exif_data_new_from_data(static_cast<const unsigned char*>(pBlob), static_cast<unsigned int>(cbBlob)),
      &exif_data_unref);
  // In libexif, data and size describe the thumbnail; null or zero means the block has none.
  if (!exif || !exif->data || exif->size == 0) return false;
  out.assign(exif->data, exif->data + exif->size);
  return true;
}

}  // namespace ImageProcess
