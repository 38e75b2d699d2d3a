#include "appfolders/TarnDescriptionDocuments.h"

namespace TarnDescriptionDocuments {
namespace {

// Product lines with their per-user and all-users folders below the shell's
// application-data folders, and the applications of each line. Paths use the
// platform's separator; the folder values are relative to a shell folder.
constexpr const char kProductDescription[] =
    "\xEF\xBB\xBF"
    R"(<?xml version="1.0" encoding="UTF-8"?>
<TARN>
  <GENERATION id="1" name="Tarn">
    <PRODUCT-LINE id="1028" name="KV">
      <FOLDERS ALLUSERS="Tarn" CURRENTUSER="Tarn" SHARED-FOR-ALL="Tarn/Shared" SHARED-FOR-GENERATION="Tarn/Shared/Tarn"/>
      <APPLICATION id="1" name="kvthumb" subkey="Software\Tarn\kvthumb" folder="kvthumb"/>
      <APPLICATION id="2" name="KVThumbnailIconsGen" subkey="Software\Tarn\KVThumbnailIconsGen" folder="KVThumbnailIconsGen"/>
      <REGISTRY ALLUSERS="HKEY_LOCAL_MACHINE\Software\Tarn" CURRENTUSER="HKEY_CURRENT_USER\Software\Tarn"/>
    </PRODUCT-LINE>
  </GENERATION>
</TARN>
)";

// The program modules of the product family, as this build makes them.
constexpr const char kModuleList[] =
    "\xEF\xBB\xBF"
    R"(<?xml version="1.0" encoding="UTF-8"?>
<TARN>
  <MODULES>
    <MODULE name="KVThumbnailIconsGen" file="libKVThumbnailIconsGen.so"/>
    <MODULE name="RoRezuVezo" file="libRoRezuVezo.so"/>
    <MODULE name="kvthumb" file="kvthumb"/>
  </MODULES>
</TARN>
)";

}  // namespace

const char* Text(int nSelector) {
  switch (nSelector) {
    case SelectorProductDescription:
      return kProductDescription;
    case SelectorModuleList:
      return kModuleList;
    default:
      return nullptr;
  }
}

}  // namespace TarnDescriptionDocuments
