// Bytes in memory as a file that libtiff reads: read and seek only, never
// mapped. The object must outlive every handle opened on it.
#pragma once

#include <tiffio.h>

#include <cstddef>
#include <memory>

namespace KVVips {

using TiffHandle = std::unique_ptr<TIFF, decltype(&TIFFClose)>;

class CTiffMemoryFile {
 public:
  CTiffMemoryFile(const void* pData, std::size_t cb);
  CTiffMemoryFile(const CTiffMemoryFile&) = delete;
  CTiffMemoryFile& operator=(const CTiffMemoryFile&) = delete;

  // The bytes opened with libtiff at their first image; null where libtiff
  // cannot read the header.
  TiffHandle Open();
  // Whether the bytes start like a TIFF (either byte order, classic or big).
  static bool IsTiff(const void* pData, std::size_t cb);

 private:
  static tmsize_t ReadProc(thandle_t h, void* pBuffer, tmsize_t cbWanted);
  static tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return -1; }
  static toff_t SeekProc(thandle_t h, toff_t offset, int whence);
  static int CloseProc(thandle_t) { return 0; }
  static toff_t SizeProc(thandle_t h) { return static_cast<CTiffMemoryFile*>(h)->m_cb; }

  const unsigned char* m_pBytes;
  toff_t m_cb;
  toff_t m_pos = 0;
};

}  // namespace KVVips
