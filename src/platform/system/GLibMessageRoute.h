// GLib's log messages of chosen domains ("VIPS", "GStreamer", GLib's own)
// go to the runtime log under a library's name instead of standard error:
// errors and warnings as warnings, lighter messages only where KVTHUMB_DEBUG
// asks for them. With KVTHUMB_DEBUG they also take GLib's own way to the
// terminal, and so does a fatal message, which ends the process.
//
// The handlers are process-wide in GLib and are never taken out: the module
// that installs them stays loaded. A domain routed twice is handled by the
// handler installed last.
#pragma once

#include <initializer_list>

#include "platform/com/ComTypes.h"

// Routes the messages of each domain under pszLibrary, a text that lives as
// long as the process.
void RouteGLibMessages(std::initializer_list<const char*> domains, LPCWSTR pszLibrary);

// GLib's own domains ("GLib", "GLib-GObject", "GLib-GIO", "GModule") under
// "GLib": every library on GLib can make them speak.
void RouteGLibOwnMessages();
