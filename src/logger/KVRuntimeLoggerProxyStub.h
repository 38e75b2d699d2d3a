// The proxies and stubs of the logger's three interfaces, carried by the
// logger itself: a process that talks to an external logger, and the logger
// program, serve them in process. The records (Log, LogProfile, LogEvent)
// travel one-way: the caller never waits for the logger; questions and dump
// requests wait for their answer within the transport's bound.
#pragma once

#include "platform/com/Guid.h"

namespace KVRuntimeLogger {

// The proxy/stub class: the IID of IKVRuntimeLogger, as is the custom.
extern const CLSID CLSID_KVRuntimeLoggerPS;

// Names the class for the three interfaces and serves it in this process;
// the first call does the work, later ones nothing.
void RegisterProxyStub();

}  // namespace KVRuntimeLogger
