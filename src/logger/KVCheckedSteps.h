// Checked steps: each step that yields an HRESULT, each pointer argument and
// each condition is checked; a failure is logged at severity 3 with the source
// text of the step, stored in the function's result variable, and ends the
// function with that code.
//
// The category is KV_LOG_CATEGORY, "KVThumbnailStore" unless a source file
// redefines it after its includes (#undef, then #define).
#pragma once

#include <source_location>

#include "logger/KVRuntimeLoggerAPI.h"

#ifndef KV_LOG_CATEGORY
#define KV_LOG_CATEGORY L"KVThumbnailStore"
#endif

namespace KVRuntimeLogger {

// "ERROR: hr=0x%08X (\"%s\"), from call %s" (pszKind "call") or
// "... from expression %s" (pszKind "expression").
void LogFailedStep(LPCWSTR pszCategory, const std::source_location& where, HRESULT hr, LPCWSTR pszKind,
                   LPCWSTR pszText);
// "ERROR: pointer %s is null" or, for an out-parameter, "ERROR: retval pointer %s is null".
void LogNullPointer(LPCWSTR pszCategory, const std::source_location& where, bool bRetval, LPCWSTR pszName);
// "ERROR: %s is false".
void LogFalseCondition(LPCWSTR pszCategory, const std::source_location& where, LPCWSTR pszText);

}  // namespace KVRuntimeLogger

// A call returning HRESULT.
#define KV_CHECK_CALL(hr, call)                                                                              \
  do {                                                                                                       \
    (hr) = (call);                                                                                           \
    if (FAILED(hr)) {                                                                                        \
      KVRuntimeLogger::LogFailedStep(KV_LOG_CATEGORY, std::source_location::current(), (hr), L"call", L"" #call); \
      return (hr);                                                                                           \
    }                                                                                                        \
  } while (0)

// An expression yielding HRESULT.
#define KV_CHECK_EXPR(hr, expr)                                                                        \
  do {                                                                                                 \
    (hr) = (expr);                                                                                     \
    if (FAILED(hr)) {                                                                                  \
      KVRuntimeLogger::LogFailedStep(KV_LOG_CATEGORY, std::source_location::current(), (hr), L"expression", \
                                     L"" #expr);                                                       \
      return (hr);                                                                                     \
    }                                                                                                  \
  } while (0)

// An input pointer: null gives E_POINTER.
#define KV_CHECK_POINTER(hr, p)                                                                       \
  do {                                                                                                \
    if (!(p)) {                                                                                       \
      KVRuntimeLogger::LogNullPointer(KV_LOG_CATEGORY, std::source_location::current(), false, L"" #p); \
      return (hr) = E_POINTER;                                                                        \
    }                                                                                                 \
  } while (0)

// An output pointer: null gives E_POINTER.
#define KV_CHECK_RETVAL(hr, pp)                                                                       \
  do {                                                                                                \
    if (!(pp)) {                                                                                      \
      KVRuntimeLogger::LogNullPointer(KV_LOG_CATEGORY, std::source_location::current(), true, L"" #pp); \
      return (hr) = E_POINTER;                                                                        \
    }                                                                                                 \
  } while (0)

// A condition that must hold: false gives E_UNEXPECTED.
#define KV_CHECK_CONDITION(hr, cond)                                                                   \
  do {                                                                                                 \
    if (!(cond)) {                                                                                     \
      KVRuntimeLogger::LogFalseCondition(KV_LOG_CATEGORY, std::source_location::current(), L"" #cond); \
      return (hr) = E_UNEXPECTED;                                                                      \
    }                                                                                                  \
  } while (0)
