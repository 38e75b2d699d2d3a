/*
 * Maps the component's result codes to texts; the default container fills in the seven KV_E_
 * codes.
 */
#include "logger/KVComErrorDescription.h"

std::wstring CComErrorDescriptionContainer::GetDescription(HRESULT hr) const {
  const auto it = m_descriptions.find(hr);
  // An unknown code gives an empty string, not an error.
  return it == m_descriptions.end() ? std::wstring() : it->second;
}

CDefaultComErrorDescriptionContainer::CDefaultComErrorDescriptionContainer() {
  // Add uses emplace, so a second Add of the same code keeps the first text.
  Add(KV_E_ELEMENT_NOT_FOUND, L"KV: Element was not found.");
  Add(KV_E_ELEMENT_EXISTS, L"KV: Specified element does already exist.");
  Add(KV_E_CANNOT_SEEK, L"KV: Cannot seek in stream!");
  Add(KV_E_TIMEOUT, L"KV: Operation timed out.");
  Add(KV_E_CONTAINER_EMPTY, L"KV: Container is empty, so no item can be fetched.");
  Add(KV_E_OUT_OF_RANGE, L"KV: The value is out of range.");
  Add(KV_E_CATASTROPHIC, L"KV: Catastraphic Failure - you better reboot your computer ;)");
}
