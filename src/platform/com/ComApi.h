// The runtime functions of the component object model that the component and
// its clients call: apartments, activation, the task allocator, the running
// object table with file monikers, and the free-threaded marshaler.
#pragma once

#include <cstddef>

#include "platform/com/ClassFactory.h"
#include "platform/com/Unknown.h"

// Apartment models for CoInitializeEx. A thread keeps the model of its first
// successful initialisation; asking for the other one gives RPC_E_CHANGED_MODE.
// Each successful call (S_OK, then S_FALSE for the same model) is matched by
// one CoUninitialize; the last one leaves the apartment. All objects are
// called directly on the caller's thread, whatever the apartment: activation
// does not require an initialised thread.
enum COINIT : DWORD {
  COINIT_MULTITHREADED = 0x0,
  COINIT_APARTMENTTHREADED = 0x2,
};
KV_COM_API HRESULT CoInitializeEx(void* pvReserved, DWORD dwCoInit);
KV_COM_API HRESULT CoInitialize(void* pvReserved);
KV_COM_API void CoUninitialize();

enum CLSCTX : DWORD {
  CLSCTX_INPROC_SERVER = 0x1,
  CLSCTX_INPROC_HANDLER = 0x2,
  CLSCTX_LOCAL_SERVER = 0x4,
  CLSCTX_REMOTE_SERVER = 0x10,
  CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
  CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
};

// The exports of an in-process server module (extern "C", see DllEntry.h).
using LPFNGETCLASSOBJECT = HRESULT (*)(REFCLSID rclsid, REFIID riid, void** ppv);
using LPFNCANUNLOADNOW = HRESULT (*)();

// In-process activation: asks the DllGetClassObject export of every loaded
// module for the class; the first S_OK wins (a module that knows the class
// but fails gives its own code). When none serves it, the library the
// registry names under HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32 (the
// user's registry file, then the machine's), else the one a manifest of the
// thread's activation contexts names, is loaded and asked: only an absolute
// path to a file that passes ServerPathPolicy (E_ACCESSDENIED, CO_E_BAD_PATH,
// HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND) otherwise), and CO_E_ERRORINDLL for
// one without DllGetClassObject. REGDB_E_CLASSNOTREG when nothing names the
// class, also when dwClsContext names neither an in-process context nor
// CLSCTX_LOCAL_SERVER. With CLSCTX_LOCAL_SERVER, a class that no in-process
// server gives is looked for among the local servers (see
// CoRegisterClassObject below).
KV_COM_API HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void* pvReserved, REFIID riid, void** ppv);
KV_COM_API HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv);

template <class T>
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, T** pp) {
  return CoCreateInstance(rclsid, pUnkOuter, dwClsContext, T::kIID, reinterpret_cast<void**>(pp));
}

// Local servers: a process that serves classes for the user's other
// processes registers their class objects; CoGetClassObject and
// CoCreateInstance with CLSCTX_LOCAL_SERVER (and nothing in-process found,
// when CLSCTX_INPROC is asked as well) then give a proxy of the class object,
// or of the object it creates, whose calls run in the server. A class not
// running is started from the command line registered under
// HKEY_CLASSES_ROOT\CLSID\{clsid}\LocalServer32 (the user's registry
// file, then the machine's): its words split without a shell (double quotes
// group), the program checked by ServerPathPolicy, started in a session of
// its own in the root folder with its standard streams on /dev/null, and
// waited for until it registers the class, at most
// kLocalServerStartTimeoutMs.
// CO_E_SERVER_EXEC_FAILURE when it does not start, ends or never registers;
// REGDB_E_CLASSNOTREG when nothing runs or is registered for the class;
// E_ACCESSDENIED when the runtime folder is another user's.
inline constexpr HRESULT CO_E_OBJISREG = static_cast<HRESULT>(0x800401FBu);
inline constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = static_cast<HRESULT>(0x80080005u);
inline constexpr int kLocalServerStartTimeoutMs = 10000;

enum REGCLS : DWORD {
  REGCLS_SINGLEUSE = 0,
  REGCLS_MULTIPLEUSE = 1,
  REGCLS_MULTI_SEPARATE = 2,
};
// Registers pUnk (which must answer IClassFactory) as the running class
// object of rclsid for the user's processes; only CLSCTX_LOCAL_SERVER
// registrations with REGCLS_MULTIPLEUSE or REGCLS_MULTI_SEPARATE are served
// (E_INVALIDARG for others). The runtime holds the object until
// CoRevokeClassObject. CO_E_OBJISREG when a live process of the user already
// serves the class; the runtime folder's codes (see RpcEndpoint) when there
// is none.
KV_COM_API HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* pUnk, DWORD dwClsContext, DWORD flags,
                                         DWORD* lpdwRegister);
// Withdraws a registration: no new client finds the class object; proxies
// of it that clients hold get RPC_E_INVALID_OBJECT from then on, while the
// objects it created stay theirs. E_INVALIDARG for an unknown cookie.
KV_COM_API HRESULT CoRevokeClassObject(DWORD dwRegister);

// Closes the libraries that activation loaded and whose DllCanUnloadNow now
// gives S_OK.
KV_COM_API void CoFreeUnusedLibraries();

// The task allocator. CoTaskMemAlloc(0) gives a valid, freeable block.
KV_COM_API void* CoTaskMemAlloc(std::size_t cb);
KV_COM_API void* CoTaskMemRealloc(void* pv, std::size_t cb);
KV_COM_API void CoTaskMemFree(void* pv);

// Monikers and the running object table, as far as a look-up by file moniker
// needs them.
inline constexpr IID IID_IMoniker{0x0000000f, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IRunningObjectTable{0x00000010, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

struct IBindCtx;

struct IMoniker : IUnknown {
  static constexpr const IID& kIID = IID_IMoniker;
  // The object's storage (a property bag, for the monikers of filters).
  virtual HRESULT BindToStorage(IBindCtx* pbc, IMoniker* pmkToLeft, REFIID riid, void** ppvObj) = 0;
  // The moniker's display name, task-allocated.
  virtual HRESULT GetDisplayName(LPOLESTR* ppszDisplayName) = 0;
  virtual HRESULT IsEqual(IMoniker* pmkOther) = 0;

 protected:
  ~IMoniker() = default;
};

inline constexpr DWORD ROTFLAGS_REGISTRATIONKEEPSALIVE = 0x1;

struct IRunningObjectTable : IUnknown {
  static constexpr const IID& kIID = IID_IRunningObjectTable;
  virtual HRESULT Register(DWORD grfFlags, IUnknown* punkObject, IMoniker* pmkObjectName, DWORD* pdwRegister) = 0;
  virtual HRESULT Revoke(DWORD dwRegister) = 0;
  virtual HRESULT IsRunning(IMoniker* pmkObjectName) = 0;
  // MK_E_UNAVAILABLE when nothing is registered under the moniker.
  virtual HRESULT GetObject(IMoniker* pmkObjectName, IUnknown** ppunkObject) = 0;

 protected:
  ~IRunningObjectTable() = default;
};

// The process-wide table. It holds a reference to every registered object
// until Revoke; registering a name twice gives MK_S_MONIKERALREADYREGISTERED
// and GetObject then answers the earliest registration. Names compare exactly.
KV_COM_API HRESULT GetRunningObjectTable(DWORD reserved, IRunningObjectTable** pprot);
// A file moniker whose display name is lpszPathName as given.
KV_COM_API HRESULT CreateFileMoniker(LPCOLESTR lpszPathName, IMoniker** ppmk);

// The free-threaded marshaler: an object aggregating it may be handed to any
// thread of the process without a proxy.
inline constexpr IID IID_IMarshal{0x00000003, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
struct IMarshal : IUnknown {
  static constexpr const IID& kIID = IID_IMarshal;

 protected:
  ~IMarshal() = default;
};
// Gives the marshaler's own (non-delegating) IUnknown, which answers IUnknown
// and IMarshal; the IMarshal it hands out delegates its IUnknown methods to
// punkOuter (to the marshaler itself when punkOuter is null). The outer object
// keeps the returned reference and releases it when it is destroyed.
KV_COM_API HRESULT CoCreateFreeThreadedMarshaler(IUnknown* punkOuter, IUnknown** ppunkMarshal);

// The global interface table: one per process, created with CoCreateInstance
// of CLSID_StdGlobalInterfaceTable. Every thread may fetch what any thread
// registered; the table holds a reference until the cookie is revoked.
inline constexpr CLSID CLSID_StdGlobalInterfaceTable{0x00000323, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IGlobalInterfaceTable{0x00000146, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
struct IGlobalInterfaceTable : IUnknown {
  static constexpr const IID& kIID = IID_IGlobalInterfaceTable;
  virtual HRESULT RegisterInterfaceInGlobal(IUnknown* pUnk, REFIID riid, DWORD* pdwCookie) = 0;
  virtual HRESULT RevokeInterfaceFromGlobal(DWORD dwCookie) = 0;
  virtual HRESULT GetInterfaceFromGlobal(DWORD dwCookie, REFIID riid, void** ppv) = 0;

 protected:
  ~IGlobalInterfaceTable() = default;
};
