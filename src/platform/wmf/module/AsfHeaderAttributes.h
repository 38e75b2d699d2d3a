// The attributes of an ASF header as the synchronous reader reports them,
// read with TagLib: those of the Extended Content Description object (the
// file's), and those of the Metadata and Metadata Library objects with the
// stream number and language the file gives them. The fixed fields of the
// Content Description object (title, author ...) are not attributes here.
#pragma once

#include <string>
#include <vector>

#include "platform/wmf/Wmsdk.h"

// One attribute; the value is laid out as its type says (Wmsdk.h).
struct SWMAttribute {
  std::wstring strName;
  WORD wStreamNum = 0;
  WORD wLangIndex = 0;
  WMT_ATTR_DATATYPE eType = WMT_TYPE_BINARY;
  std::vector<BYTE> vecValue;
};

class CAsfHeaderAttributes {
 public:
  // Reads the header of the ASF content in the stream (from its start) and
  // gives its attributes, grouped by name in the names' order.
  // WMF_E_INVALID_DATA when the content is not ASF.
  static HRESULT Read(IStream* pStream, std::vector<SWMAttribute>& vecAttributes);
};
