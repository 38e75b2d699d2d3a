// The URI grammar and the URI model: any text, as a URI or a path, with and
// without keeping the text, and a reference combined with it. The input is
// "<text>" or "<base>\n<reference>".
//
// Beyond not crashing: a copy answers like its original, and the canonical
// text of a parsed URI parses again. (Not always to the same text: the old
// drive form "C|" becomes "C:" only where it stands first before the
// canonicaliser runs, so "file:///.//C|x" reads as "file:///C|x", and that
// again as "file:///C:x".)
#include <cstdint>
#include <memory>

#include "FuzzFolders.h"
#include "FuzzRequire.h"
#include "FuzzText.h"
#include "Toolkit/KVFoundation/KVFUri.h"

namespace {

using KVFuzz::Require;

// Every getter once, so that a part left unset or dangling shows.
size_t TouchParts(const CKVFUri& uri) {
  size_t n = uri.get_Path().size() + uri.get_Authority().size() + uri.get_Fragment().size() +
             uri.get_Host().size() + uri.get_LocalPath().size() + uri.get_PathAndQuery().size() +
             uri.get_Query().size() + uri.get_Scheme().size() + uri.get_UserInfo().size();
  for (const auto& segment : uri.get_Segments()) n += segment.size();
  return n + static_cast<size_t>(uri.get_Port()) + uri.IsDefaultPort() + uri.IsFileUrl() + uri.IsLocal() +
         uri.IsUNC() + uri.get_HostType();
}

void CheckUri(const CKVFUri& uri, bool bKeepText) {
  TouchParts(uri);
  std::unique_ptr<CKVFUri> copy = uri.Clone();
  Require(copy && copy->get_Uri() == uri.get_Uri() && copy->get_LocalPath() == uri.get_LocalPath() &&
          copy->get_Segments() == uri.get_Segments());
  std::unique_ptr<CKVFUri> again = CKVFUri::CreateFromText(uri.get_Uri().c_str(), bKeepText);
  Require(again != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  KVFuzz::UsePrivateFolders();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto [baseBytes, referenceBytes] = KVFuzz::SplitAt(KVFuzz::AsText(data, size), '\n');
  const std::wstring baseText = KVFuzz::LenientWide(baseBytes);
  const std::wstring reference = KVFuzz::LenientWide(referenceBytes);
  for (bool bKeepText : {false, true}) {
    std::unique_ptr<CKVFUri> base = CKVFUri::CreateFromText(baseText.c_str(), bKeepText);
    if (!base) continue;
    CheckUri(*base, bKeepText);
    if (std::unique_ptr<CKVFUri> combined = CKVFUri::Combine(*base, reference.c_str(), bKeepText)) {
      TouchParts(*combined);
    }
  }
  return 0;
}
