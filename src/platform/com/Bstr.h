// BSTR: a length-prefixed, NUL-terminated wide string allocated by the
// platform. The 32-bit prefix before the characters holds the byte length.
#pragma once

#include "platform/com/ComTypes.h"

KV_COM_API BSTR SysAllocString(const OLECHAR* psz);
KV_COM_API BSTR SysAllocStringLen(const OLECHAR* pch, UINT cch);
KV_COM_API BSTR SysAllocStringByteLen(const char* psz, UINT len);
KV_COM_API INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
KV_COM_API INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT cch);
KV_COM_API void SysFreeString(BSTR bstr);
KV_COM_API UINT SysStringLen(BSTR bstr);
KV_COM_API UINT SysStringByteLen(BSTR bstr);
