#include "platform/dshow/graph/DecoderThreads.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

// The number asked for, read on the first decoder the process makes.
std::optional<int> ProcessDecoderThreads() {
  static const std::optional<int> threads = ParseDecoderThreads(std::getenv("KV_DECODER_THREADS"));
  return threads;
}

}  // namespace

std::optional<int> ParseDecoderThreads(const char* pszValue) {
  if (!pszValue) return std::nullopt;
  char* pszEnd = nullptr;
  errno = 0;
  const long lValue = std::strtol(pszValue, &pszEnd, 10);
  if (pszEnd == pszValue || errno == ERANGE || lValue <= 0 || lValue > INT_MAX) return std::nullopt;
  return static_cast<int>(lValue);
}

void ApplyDecoderThreads(GstElement* pElement) {
  const std::optional<int> threads = ProcessDecoderThreads();
  if (!threads) return;
  GParamSpec* pSpec = g_object_class_find_property(G_OBJECT_GET_CLASS(pElement), "max-threads");
  if (!pSpec || !G_IS_PARAM_SPEC_INT(pSpec)) return;
  if (!(pSpec->flags & G_PARAM_WRITABLE) || (pSpec->flags & G_PARAM_CONSTRUCT_ONLY)) return;
  // Within the property's own range, which GObject would otherwise refuse
  // with a warning.
  const GParamSpecInt* pRange = G_PARAM_SPEC_INT(pSpec);
  g_object_set(pElement, "max-threads", std::clamp(*threads, pRange->minimum, pRange->maximum), nullptr);
}
