// The library's three exports.
#include <new>

#include "family/RoRezuVezo/MetaDataHandler.h"
#include "family/RoRezuVezo/MimeTypeDictionary.h"

// A new handler for one caller; null when memory runs out.
extern "C" __attribute__((visibility("default"))) RoRezuVezo::IMetaDataHandler* GetMetaDataHandler2() {
  return new (std::nothrow) RoRezuVezo::CMetaDataHandler();
}

extern "C" __attribute__((visibility("default"))) void ReleaseMetaDataHandler2(RoRezuVezo::IMetaDataHandler* pHandler) {
  delete static_cast<RoRezuVezo::CMetaDataHandler*>(pHandler);
}

extern "C" __attribute__((visibility("default"))) RoRezuVezo::IMimeTypeDictionary* GetMimeTypeDictionary() {
  return &RoRezuVezo::CMimeTypeDictionary::Instance();
}
