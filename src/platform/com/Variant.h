// VARIANT with the types the component reads.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R8 = 5,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_BOOL = 11,
  VT_UNKNOWN = 13,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
};

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1, wReserved2, wReserved3;
  union {
    LONGLONG llVal;
    ULONGLONG ullVal;
    LONG lVal;
    ULONG ulVal;
    SHORT iVal;
    USHORT uiVal;
    BYTE bVal;
    double dblVal;
    VARIANT_BOOL boolVal;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
  };
};

KV_COM_API void VariantInit(VARIANT* pvarg);
// Frees what the variant owns (BSTR, interface reference) and empties it.
KV_COM_API HRESULT VariantClear(VARIANT* pvarg);
// Deep copy: BSTRs are duplicated, interfaces get a reference.
KV_COM_API HRESULT VariantCopy(VARIANT* pvargDest, const VARIANT* pvargSrc);
