// Keeps a module mapped for the rest of the process. A module that hands a
// function of its own to a library's process-wide state (a log handler, say)
// must not be unmapped while the library can still call it.
#pragma once

// Marks the loaded module that holds pAddress (a function or object of it)
// as never to be unloaded; nothing when no module holds it.
void KeepModuleLoaded(const void* pAddress);
