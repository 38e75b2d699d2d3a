// A reference-counted holder of one libvips object (VipsImage, VipsSource,
// VipsTarget): it either adopts a reference the caller already owns or adds
// one of its own, and drops it when it goes.
#pragma once

#include <utility>

// Before glib: its TRUE and FALSE macros would break the constants of the
// same names there.
#include "platform/com/ComTypes.h"

#include <glib-object.h>

template <class T>
class VipsObjectRef {
 public:
  VipsObjectRef() = default;
  VipsObjectRef(const VipsObjectRef& o) : m_p(o.m_p) {
    if (m_p) g_object_ref(m_p);
  }
  VipsObjectRef(VipsObjectRef&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
  ~VipsObjectRef() { Reset(); }

  VipsObjectRef& operator=(VipsObjectRef o) noexcept {
    std::swap(m_p, o.m_p);
    return *this;
  }

  // Takes over the reference the caller owns (what a libvips constructor or
  // an operation's out-parameter hands back).
  static VipsObjectRef Adopt(T* p) { return VipsObjectRef(p); }
  // Adds a reference to an object someone else keeps.
  static VipsObjectRef AddRef(T* p) {
    if (p) g_object_ref(p);
    return VipsObjectRef(p);
  }

  T* Get() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }
  // For an operation's out-parameter: drops the current object first.
  T** Out() {
    Reset();
    return &m_p;
  }
  void Reset() {
    if (T* p = std::exchange(m_p, nullptr)) g_object_unref(p);
  }

 private:
  explicit VipsObjectRef(T* p) : m_p(p) {}
  T* m_p = nullptr;
};
