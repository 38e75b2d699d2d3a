// The runtime's own proxy/stub class for IClassFactory, so that a class
// object registered by a local server can be called from its clients
// without any registry entry: CreateInstance travels with its IID and gives
// the client a proxy of the new object (aggregation across processes is
// refused), LockServer with its flag.
#pragma once

#include "platform/com/ClassFactory.h"
#include "platform/com/ProxyStub.h"

// The proxy/stub class of the runtime's standard interfaces.
inline constexpr CLSID CLSID_PSFactoryBuffer{0x00000320, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace RpcClassFactoryPS {

// Names CLSID_PSFactoryBuffer as IClassFactory's proxy/stub class for this
// process (once; later calls do nothing).
KV_COM_API void RegisterInterfaces();

// The class object of CLSID_PSFactoryBuffer (an IPSFactoryBuffer that lives
// as long as the process); CLASS_E_CLASSNOTAVAILABLE for another class.
KV_COM_API HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);

}  // namespace RpcClassFactoryPS
