// Per-thread apartments. Objects are always called directly on the caller's
// thread; the apartment only records the model a thread chose and how many
// initialisations it owes.
#include "platform/com/ComApi.h"

namespace {

// The flags a caller may add to the model.
constexpr DWORD kCoInitDisableOle1Dde = 0x4;
constexpr DWORD kCoInitSpeedOverMemory = 0x8;
constexpr DWORD kKnownFlags = COINIT_APARTMENTTHREADED | kCoInitDisableOle1Dde | kCoInitSpeedOverMemory;

struct ThreadApartment {
  ULONG initCount = 0;
  DWORD model = COINIT_MULTITHREADED;
};

ThreadApartment& CurrentApartment() {
  thread_local ThreadApartment apartment;
  return apartment;
}

}  // namespace

HRESULT CoInitializeEx(void* pvReserved, DWORD dwCoInit) {
  if (pvReserved || (dwCoInit & ~kKnownFlags)) return E_INVALIDARG;
  const DWORD model = dwCoInit & COINIT_APARTMENTTHREADED;
  ThreadApartment& apartment = CurrentApartment();
  if (apartment.initCount == 0) {
    apartment.model = model;
    apartment.initCount = 1;
    return S_OK;
  }
  if (apartment.model != model) return RPC_E_CHANGED_MODE;
  ++apartment.initCount;
  return S_FALSE;
}

HRESULT CoInitialize(void* pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
  ThreadApartment& apartment = CurrentApartment();
  if (apartment.initCount > 0) --apartment.initCount;
}
