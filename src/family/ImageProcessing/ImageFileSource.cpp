/*
 * Turns a URI into a libvips source: OpenImageFile checks and opens the file, then libvips is
 * handed the descriptor and the local one is closed.
 */
#include "family/ImageProcessing/ImageFileSource.h"

#include <unistd.h>

#include "family/ImageProcessing/ImageFile.h"

namespace ImageProcess {

HRESULT OpenImageSource(const wchar_t* pszUri, KVVips::SourceRef& out) {
  int fd = -1;
  std::size_t cbSize = 0;
  if (HRESULT hr = OpenImageFile(pszUri, &fd, &cbSize); FAILED(hr)) return hr;
  // libvips reads through a descriptor of its own.
  out = KVVips::SourceRef::Adopt(vips_source_new_from_descriptor(fd));
  ::close(fd);
  if (out) return S_OK;
  // A null source leaves a message in libvips' error buffer; it is cleared so that a later failure
  // does not report it.
  vips_error_clear();
  return E_FAIL;
}

}  // namespace ImageProcess
