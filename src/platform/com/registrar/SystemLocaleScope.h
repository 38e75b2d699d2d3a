// CSystemLocaleScope: the calling thread runs in the system's default ("C")
// locale while the object lives, so that registration scripts read the same
// whatever locale the host chose; the thread's own locale comes back after.
#pragma once

#include <clocale>
#include <locale.h>

class CSystemLocaleScope {
 public:
  CSystemLocaleScope() : m_locale(newlocale(LC_ALL_MASK, "C", nullptr)) {
    if (m_locale) m_previous = uselocale(m_locale);
  }
  ~CSystemLocaleScope() {
    if (!m_locale) return;
    uselocale(m_previous);
    freelocale(m_locale);
  }
  CSystemLocaleScope(const CSystemLocaleScope&) = delete;
  CSystemLocaleScope& operator=(const CSystemLocaleScope&) = delete;

 private:
  locale_t m_locale;
  locale_t m_previous = LC_GLOBAL_LOCALE;
};
