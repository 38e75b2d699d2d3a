// The component's own result codes (interface facility) and their texts.
#pragma once

#include <map>
#include <string>

#include "platform/com/ComTypes.h"

inline constexpr HRESULT KV_E_ELEMENT_NOT_FOUND = static_cast<HRESULT>(0x80040001u);
inline constexpr HRESULT KV_E_ELEMENT_EXISTS = static_cast<HRESULT>(0x80040002u);
inline constexpr HRESULT KV_E_CANNOT_SEEK = static_cast<HRESULT>(0x80040003u);
inline constexpr HRESULT KV_E_TIMEOUT = static_cast<HRESULT>(0x80040004u);
inline constexpr HRESULT KV_E_CONTAINER_EMPTY = static_cast<HRESULT>(0x80040005u);
inline constexpr HRESULT KV_E_OUT_OF_RANGE = static_cast<HRESULT>(0x80040006u);
inline constexpr HRESULT KV_E_CATASTROPHIC = static_cast<HRESULT>(0x8004FFFFu);

struct IComErrorDescription {
  // The text of a code; empty for a code the description does not know.
  virtual std::wstring GetDescription(HRESULT hr) const = 0;

 protected:
  ~IComErrorDescription() = default;
};

// Texts of result codes, filled by a derived class.
class CComErrorDescriptionContainer : public IComErrorDescription {
 public:
  virtual ~CComErrorDescriptionContainer() = default;
  std::wstring GetDescription(HRESULT hr) const override;

 protected:
  void Add(HRESULT hr, std::wstring strText) { m_descriptions.emplace(hr, std::move(strText)); }

 private:
  std::map<HRESULT, std::wstring> m_descriptions;
};

// The texts of the KV_E_ codes above.
class CDefaultComErrorDescriptionContainer final : public CComErrorDescriptionContainer {
 public:
  CDefaultComErrorDescriptionContainer();
};
