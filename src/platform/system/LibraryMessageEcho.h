// Whether the messages of the libraries the component calls (libvips, GLib,
// libavformat, TagLib, GStreamer) are shown on standard error as well as
// logged. They are only where KVTHUMB_DEBUG asks for them (kvthumb --verbose
// sets it): otherwise a program's own output, a progress bar say, would be
// broken up by lines it did not write.
#pragma once

#include <string_view>

// Whether a value of KVTHUMB_DEBUG asks for the messages: set, not empty
// and not "0".
bool LibraryDebugRequested(const char* pszValue);

// LibraryDebugRequested of the environment, read at the first call (of this
// module) and kept. Safe from any thread.
bool LibraryMessagesToStandardError();

// Writes "<library>: <text>" and an end of line to standard error with one
// write, so that the lines of several threads do not interleave.
void EchoLibraryMessage(std::string_view library, std::string_view text);
