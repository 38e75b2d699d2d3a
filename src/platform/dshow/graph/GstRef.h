// Owners of GStreamer and GLib handles. GstRef<T> holds one reference of a
// GstObject-derived object (elements, pads, buses, factories); Adopt takes a
// reference the caller already owns (a "transfer full" result), Share adds
// one. GstCapsRef and GstBufferRef do the same for mini objects.
#pragma once

#include <gst/gst.h>

#include <memory>

struct GstObjectUnref {
  void operator()(gpointer p) const { gst_object_unref(p); }
};
struct GstMiniObjectUnref {
  void operator()(gpointer p) const { gst_mini_object_unref(GST_MINI_OBJECT_CAST(p)); }
};
struct GErrorFree {
  void operator()(GError* p) const { g_error_free(p); }
};
struct GFreeDeleter {
  void operator()(gpointer p) const { g_free(p); }
};

template <class T>
using GstRef = std::unique_ptr<T, GstObjectUnref>;
using GstCapsRef = std::unique_ptr<GstCaps, GstMiniObjectUnref>;
using GstBufferRef = std::unique_ptr<GstBuffer, GstMiniObjectUnref>;
using GErrorRef = std::unique_ptr<GError, GErrorFree>;
using GCharRef = std::unique_ptr<gchar, GFreeDeleter>;

// Takes over the caller's reference.
template <class T>
GstRef<T> AdoptGst(T* p) {
  return GstRef<T>(p);
}
// Adds a reference (sinks a floating one).
template <class T>
GstRef<T> ShareGst(T* p) {
  return GstRef<T>(p ? static_cast<T*>(gst_object_ref_sink(p)) : nullptr);
}
inline GstCapsRef AdoptCaps(GstCaps* p) { return GstCapsRef(p); }
