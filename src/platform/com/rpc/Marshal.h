// Marshalling of interface pointers between processes: an object exported by
// this process's server is written to a stream as a reference (its server's
// socket and its object id); reading the reference in another process gives
// a proxy whose calls travel to the object, in the same process the object
// itself. The proxies and stubs come from the interface's proxy/stub class.
#pragma once

#include "platform/com/ProxyStub.h"
#include "platform/com/Stream.h"

enum MSHCTX : DWORD {
  MSHCTX_LOCAL = 0,
  MSHCTX_NOSHAREDMEM = 1,
  MSHCTX_DIFFERENTMACHINE = 2,
  MSHCTX_INPROC = 3,
};

enum MSHLFLAGS : DWORD {
  MSHLFLAGS_NORMAL = 0,       // unmarshalled once; the proxy's last release ends the export
  MSHLFLAGS_TABLESTRONG = 1,  // stays exported until CoReleaseMarshalData
  MSHLFLAGS_TABLEWEAK = 2,    // kept as TABLESTRONG: the table holds the object
};

// Exports pUnk's interface riid and writes its reference to pStm.
// E_INVALIDARG for a null stream or object, E_NOINTERFACE when the object
// lacks riid, REGDB_E_IIDNOTREG when no proxy/stub class is known for it,
// E_NOTIMPL for another machine, and the server's start-up failure (for
// example HRESULT_FROM_WIN32(ERROR_ENVVAR_NOT_FOUND) without
// XDG_RUNTIME_DIR).
KV_COM_API HRESULT CoMarshalInterface(IStream* pStm, REFIID riid, IUnknown* pUnk, DWORD dwDestContext,
                                      void* pvDestContext, DWORD mshlflags);
// Reads a reference from pStm and gives interface riid (the marshalled one or
// IUnknown) of its object: a proxy, or the object itself in its own process.
// RPC_E_INVALID_OBJREF for bytes that are no reference; the channel's codes
// (E_ACCESSDENIED, RPC_E_DISCONNECTED) when its server cannot be reached.
KV_COM_API HRESULT CoUnmarshalInterface(IStream* pStm, REFIID riid, void** ppv);
// Ends the export of a reference this process wrote.
KV_COM_API HRESULT CoReleaseMarshalData(IStream* pStm);

// Serves the proxy/stub class rclsid from this process itself: marshalling
// finds pFactory (kept for the life of the process) ahead of activation. For
// a program or library that carries the proxies and stubs of its own
// interfaces. IUnknown's proxy/stub is built in.
KV_COM_API HRESULT RpcRegisterPSFactory(REFCLSID rclsid, IPSFactoryBuffer* pFactory);
// Ends that service, for a library about to be unloaded; S_FALSE when
// pFactory does not serve rclsid.
KV_COM_API HRESULT RpcRevokePSFactory(REFCLSID rclsid, IPSFactoryBuffer* pFactory);

// Names the proxy/stub class of an interface for this process, ahead of the
// registry's Interface\{iid}\ProxyStubClsid32.
KV_COM_API HRESULT CoRegisterPSClsid(REFIID riid, REFCLSID rclsid);
// The proxy/stub class of an interface: this process's registration, else
// the registry's (the user's file, then the machine's); REGDB_E_IIDNOTREG.
KV_COM_API HRESULT CoGetPSClsid(REFIID riid, CLSID* pClsid);
