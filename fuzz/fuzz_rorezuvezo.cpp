// The metadata library on a memory stream over the input: content sniffing
// (the MIME dictionary) and the metadata handler reading every key, as media
// type detection and the cover-art extractor call them.
#include <cstdint>
#include <memory>

#include "FuzzFolders.h"
#include "FuzzRequire.h"
#include "Helper/RoRezuVezoHandlerReleaser2.h"
#include "Toolkit/KVFoundation/KVFStreams.h"
#include "Toolkit/KVFoundation/MetaDataContainerImpl.h"
#include "Toolkit/KVFoundation/StringReceiver.h"
#include "platform/com/ComPtr.h"

using namespace RoRezuVezo;

namespace {

using KVFuzz::Require;

CComPtr<IStream> StreamOver(const uint8_t* data, size_t size) {
  CComPtr<IStream> stream;
  // A stream never holds nothing: the empty input is one empty stream too.
  static const uint8_t kNothing = 0;
  Require(SUCCEEDED(KVFCreateMemoryStream(size ? data : &kNothing, size, &stream)));
  return stream;
}

void Sniff(IStream* stream) {
  IMimeTypeDictionary* dictionary = GetMimeTypeDictionary();
  Require(dictionary != nullptr);
  std::unique_ptr<IVoStringContainer> types(dictionary->GetMimeTypesFromStream(stream));
  if (!types) return;
  for (ULONG i = 0; i < types->GetCount(); ++i) {
    Require(types->GetAt(i) != nullptr);
  }
  Require(types->GetAt(types->GetCount()) == nullptr);
}

void ReadMetaData(IStream* stream) {
  CRoRezuVezoHandlerReleaser2 handler;
  Require(static_cast<bool>(handler));
  CComPtr<IMetaDataContainer> container(CMetaDataContainerImpl::Create());
  handler->ExtractMetaDataFromStream(nullptr, stream, container);
  CComPtr<IPropertyContainer> general;
  Require(SUCCEEDED(container->GetGeneralMetaData(&general)) && general);
  // Every value as text, as the log prints them.
  for (ULONG i = 0; i < general->GetCount(); ++i) {
    CStringReceiver text;
    general->GetValueTextAt(i, &text);
  }
  LONG count = 0;
  Require(SUCCEEDED(container->GetStreamCount(&count)) && count >= 0);
  for (LONG i = 0; i < count; ++i) {
    CComPtr<IPropertyContainer> properties;
    Require(SUCCEEDED(container->GetStreamMetaData(i, &properties)) && properties);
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
