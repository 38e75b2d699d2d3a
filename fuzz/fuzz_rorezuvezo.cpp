// The metadata library on a memory stream over the input: content sniffing
// (the MIME dictionary) and the metadata handler reading every key, as media
// type detection and the cover-art extractor call them.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "FuzzFolders.h"
#include "Helper/RoRezuVezoHandlerReleaser2.h"
#include "Toolkit/KVFoundation/KVFStreams.h"
#include "Toolkit/KVFoundation/MetaDataContainerImpl.h"
#include "Toolkit/KVFoundation/StringReceiver.h"
#include "platform/com/ComPtr.h"

using namespace RoRezuVezo;

namespace {

CComPtr<IStream> StreamOver(const uint8_t* data, size_t size) {
  CComPtr<IStream> stream;
  // A stream never holds nothing: the empty input is one empty stream too.
  static const uint8_t kNothing = 0;
  if (FAILED(KVFCreateMemoryStream(size ? data : &kNothing, size, &stream))) std::abort();
  return stream;
}

void Sniff(IStream* stream) {
  IMimeTypeDictionary* dictionary = GetMimeTypeDictionary();
  if (!dictionary) std::abort();
  std::unique_ptr<IVoStringContainer> types(dictionary->GetMimeTypesFromStream(stream));
  if (!types) return;
  for (ULONG i = 0; i < types->GetCount(); ++i) {
    if (!types->GetAt(i)) std::abort();
  }
  if (types->GetAt(types->GetCount())) std::abort();
}

void ReadMetaData(IStream* stream) {
  CRoRezuVezoHandlerReleaser2 handler;
  if (!handler) std::abort();
  CComPtr<IMetaDataContainer> container(CMetaDataContainerImpl::Create());
  handler->ExtractMetaDataFromStream(nullptr, stream, container);
  CComPtr<IPropertyContainer> general;
  if (FAILED(container->GetGeneralMetaData(&general)) || !general) std::abort();
  // Every value as text, as the log prints them.
  for (ULONG i = 0; i < general->GetCount(); ++i) {
    CStringReceiver text;
    general->GetValueTextAt(i, &text);
  }
  LONG count = 0;
  if (FAILED(container->GetStreamCount(&count)) || count < 0) std::abort();
  for (LONG i = 0; i < count; ++i) {
    CComPtr<IPropertyContainer> properties;
    if (FAILED(container->GetStreamMetaData(i, &properties)) || !properties) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  KVFuzz::UsePrivateFolders();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CComPtr<IStream> stream = StreamOver(data, size);
  Sniff(stream);
  ReadMetaData(stream);
  return 0;
}
