// TagLib's debug messages ("TagLib: …" about a damaged tag or frame) go to
// the runtime log under "TagLib" as warnings instead of standard error; a
// copy reaches standard error only where KVTHUMB_DEBUG asks for it.
#pragma once

#include <taglib/tdebuglistener.h>

namespace RoRezuVezo {

// The listener that RouteTagLibMessages installs. (A TagLib built with
// NDEBUG, as Debian's is, never calls it.)
TagLib::DebugListener& TagLibMessageListener();

// Installs TagLib's debug listener once per module; later calls do nothing.
// TagLib has one listener per process: the modules that read through TagLib
// (the metadata library's media module, the Windows Media Format runtime)
// each install the same one, and the last installed is called.
void RouteTagLibMessages();

}  // namespace RoRezuVezo
