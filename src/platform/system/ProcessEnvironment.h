// Changes to the process's environment that other threads may be reading at
// the same time.
//
// glibc's setenv grows the environment by reallocating its array, and
// unsetenv shifts the entries in place: a getenv on another thread that is
// walking the array meanwhile reads freed memory or runs past its end. A
// library started on demand cannot know that no other thread is in getenv
// (GLib and GStreamer read the environment all the time), so it changes the
// environment only through these: each change builds a new array and
// publishes it with one pointer store. Arrays that a reader may still be
// walking are kept, never freed or changed; they cost a few hundred bytes
// per change, and a process makes a handful.
#pragma once

// Adds name=value where name is not set; a value already there (the user's
// or the program's) is kept. True when it was added; false too when memory
// ran out, with the environment unchanged. value is copied.
bool AddToEnvironment(const char* pszName, const char* pszValue) noexcept;

// Removes name where it is set; where memory runs out, name stays.
void RemoveFromEnvironment(const char* pszName) noexcept;
