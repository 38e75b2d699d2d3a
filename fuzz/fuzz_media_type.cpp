// The textual media type ("CONTAINER.<name>{<descriptor>,...}") and the MIME
// type comparison of media type detection. The input is "<media type>" or
// "<media type>\n<MIME type>\n<MIME type>".
//
// Beyond not crashing: what a record prints parses back to the same record,
// and a MIME type names the same type as itself.
#include <cstdint>
#include <string>

#include "FuzzFolders.h"
#include "FuzzRequire.h"
#include "FuzzText.h"
#include "Helper/KVPCMetadataHelper.h"
#include "Helper/MediaTypeInfo.h"

namespace {

using KVFuzz::Require;

void CheckMediaType(const std::wstring& text) {
  MetaData::CMediaTypeInfo record;
  if (!record.FromString(text.c_str())) {
    Require(record.ToString() == MetaData::CMediaTypeInfo().ToString());
    return;
  }
  for (LONG i = 0; i <= record.GetStreamCount(); ++i) record.GetStream(static_cast<ULONG>(i));
  record.IsAudio();
  record.IsVideo();
  record.IsImage();
  record.HasSlideshowStream();
  record.IsContainerASF();
  record.IsContainerMovOrMpeg4();
  record.IsMpegAudio();

  const std::wstring printed = record.ToString();
  MetaData::CMediaTypeInfo reparsed;
  Require(reparsed.FromString(printed.c_str()));
  Require(reparsed.ToString() == printed && reparsed.GetStreamCount() == record.GetStreamCount() &&
          reparsed.GetContainerFormat() == record.GetContainerFormat());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  KVFuzz::UsePrivateFolders();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto [mediaType, mimeTypes] = KVFuzz::SplitAt(KVFuzz::AsText(data, size), '\n');
  CheckMediaType(KVFuzz::LenientWide(mediaType));
  if (mimeTypes.empty()) return 0;
  const auto [firstBytes, secondBytes] = KVFuzz::SplitAt(mimeTypes, '\n');
  const std::wstring first = KVFuzz::LenientWide(firstBytes);
  const std::wstring second = KVFuzz::LenientWide(secondBytes);
  MetaData::IsSameMimeType(first.c_str(), second.c_str());
  if (!first.empty()) Require(MetaData::IsSameMimeType(first.c_str(), first.c_str()));
  return 0;
}
