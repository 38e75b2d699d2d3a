/*
 * Wraps a GLib key file. Load parses a file into it, and the getters read values from it, giving
 * nothing, or an empty list, when the group or key is absent or the value does not parse. Strings,
 * string lists and errors that GLib hands over go into holder types, so they are freed on every
 * return.
 */
#include "platform/shell/icons/KeyFile.h"

CKeyFile::CKeyFile() : m_pKeyFile(g_key_file_new()) {
  // Replaces GLib's default ';' separator.
  g_key_file_set_list_separator(m_pKeyFile.get(), ',');
}

HRESULT CKeyFile::Load(const std::string& strPath) {
  GError* pRawError = nullptr;
  if (g_key_file_load_from_file(m_pKeyFile.get(), strPath.c_str(), G_KEY_FILE_NONE, &pRawError)) {
    return S_OK;
  }
  // The error is held so that it is freed after it is mapped to an HRESULT.
  const KVGLib::ErrorPtr pError(pRawError);
  return KVGLib::HresultFromGError(pError.get());
}

std::optional<std::string> CKeyFile::String(const char* pszGroup, const char* pszKey) const {
  const KVGLib::CharPtr pszValue(
      g_key_file_get_string(m_pKeyFile.get(), pszGroup, pszKey, nullptr));
  if (!pszValue) return std::nullopt;
  return std::string(pszValue.get());
}

std::optional<int> CKeyFile::Integer(const char* pszGroup, const char* pszKey) const {
  GError* pRawError = nullptr;
  // GLib returns 0 on failure, so only the error tells an absent or non-numeric value from a real
  // 0.
  const gint nValue = g_key_file_get_integer(m_pKeyFile.get(), pszGroup, pszKey, &pRawError);
  const KVGLib::ErrorPtr pError(pRawError);
  if (pError) return std::nullopt;
  return nValue;
}

std::vector<std::string> CKeyFile::List(const char* pszGroup, const char* pszKey) const {
  const KVGLib::StrvPtr ppszItems(
      g_key_file_get_string_list(m_pKeyFile.get(), pszGroup, pszKey, nullptr, nullptr));
  std::vector<std::string> items;
  if (!ppszItems) return items;
  for (gchar** ppsz = ppszItems.get(); *ppsz; ++ppsz) {
    // Empty items are dropped: "a,,b," gives a and b.
    if (**ppsz) items.emplace_back(*ppsz);
  }
  return items;
}

bool CKeyFile::HasGroup(const char* pszGroup) const {
  return g_key_file_has_group(m_pKeyFile.get(), pszGroup);
}
