// CComPtr: a reference-counted holder of one interface pointer.
#pragma once

#include <utility>

#include "platform/com/ComApi.h"
#include "platform/com/Unknown.h"

template <class T>
class CComPtr {
 public:
  CComPtr() = default;
  CComPtr(std::nullptr_t) {}
  // Adds a reference to p.
  CComPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  CComPtr(const CComPtr& o) : CComPtr(o.p_) {}
  CComPtr(CComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ~CComPtr() { Release(); }

  CComPtr& operator=(const CComPtr& o) {
    if (this != &o) CComPtr(o).Swap(*this);
    return *this;
  }
  CComPtr& operator=(CComPtr&& o) noexcept {
    CComPtr(std::move(o)).Swap(*this);
    return *this;
  }
  CComPtr& operator=(T* p) {
    CComPtr(p).Swap(*this);
    return *this;
  }

  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  operator T*() const { return p_; }
  T* Get() const { return p_; }
  // For out-parameters: the holder must be empty.
  T** operator&() { return &p_; }
  T** GetAddressOf() { return &p_; }

  void Release() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  // Takes over a reference the caller already owns.
  void Attach(T* p) {
    Release();
    p_ = p;
  }
  T* Detach() { return std::exchange(p_, nullptr); }
  // Hands out one reference through ppT.
  HRESULT CopyTo(T** ppT) const {
    if (!ppT) return E_POINTER;
    *ppT = p_;
    if (p_) p_->AddRef();
    return S_OK;
  }
  template <class Q>
  HRESULT QueryInterface(Q** pp) const {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    if (!p_) return E_POINTER;
    return p_->QueryInterface(Q::kIID, reinterpret_cast<void**>(pp));
  }
  // Creates an object of rclsid for T into this empty holder.
  HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter = nullptr, DWORD dwClsContext = CLSCTX_ALL) {
    return ::CoCreateInstance(rclsid, pUnkOuter, dwClsContext, T::kIID, reinterpret_cast<void**>(&p_));
  }
  void Swap(CComPtr& o) noexcept { std::swap(p_, o.p_); }

 private:
  T* p_ = nullptr;
};
