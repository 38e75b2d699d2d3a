// The synchronous reader of the Windows Media Format runtime: it reads the
// ASF header of a stream once, at OpenStream, and answers the header's
// attributes from what it read.
#pragma once

#include <vector>

#include "platform/wmf/Wmsdk.h"
#include "platform/wmf/module/AsfHeaderAttributes.h"

class CWMSyncReader : public CComObjectRootEx, public IWMSyncReader, public IWMHeaderInfo3 {
 public:
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) {
    return QueryInterfaceFor<IWMSyncReader, IWMHeaderInfo3>(this, riid, ppv);
  }

  HRESULT OpenStream(IStream* pStream) override;
  HRESULT GetAttributeIndices(WORD wStreamNum, LPCWSTR pwszName, WORD* pwLangIndex, WORD* pwIndices,
                              WORD* pwCount) override;
  HRESULT GetAttributeByIndexEx(WORD wStreamNum, WORD wIndex, LPWSTR pwszName, WORD* pwNameLen,
                                WMT_ATTR_DATATYPE* pType, WORD* pwLangIndex, BYTE* pValue,
                                DWORD* pdwDataLength) override;

 private:
  // The stream's attribute of that index, or null; under the object lock.
  const SWMAttribute* AttributeAt(WORD wStreamNum, WORD wIndex) const;

  bool m_bOpen = false;
  std::vector<SWMAttribute> m_vecAttributes;  // under the object lock
};

// A new reader with one reference.
HRESULT CreateWMSyncReader(IWMSyncReader** ppSyncReader);
