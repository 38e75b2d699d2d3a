/*
 * Keeps the process-wide answers so a remembered question need not be asked again. Keys are built
 * by MakeQuestionKey, and every lookup and store holds one mutex.
 */
#include "logger/KVAnswerCache.h"

namespace KVRuntimeLogger {
namespace {

// Null maps to empty, so null and "" give the same key.
std::wstring OrEmpty(LPCWSTR psz) { return psz ? std::wstring(psz) : std::wstring(); }

}  // namespace

SQuestionKey MakeQuestionKey(LONG lSeverity, LPCWSTR pszCategory, LPCWSTR pszFile, LONG lLine, LPCWSTR pszFunction,
                             LPCWSTR pszQuestion, LPCWSTR pszText) {
  return {lSeverity, OrEmpty(pszCategory), OrEmpty(pszFile), lLine, OrEmpty(pszFunction), OrEmpty(pszQuestion),
          OrEmpty(pszText)};
}

CAnswerCache& CAnswerCache::Instance() {
  // Built once, on first use.
  static CAnswerCache cache;
  return cache;
}

bool CAnswerCache::Find(const SQuestionKey& key, LONG* plAnswer) const {
  std::lock_guard<std::mutex> guard(m_lock);
  const auto it = m_answers.find(key);
  // On a miss *plAnswer is left as it was.
  if (it == m_answers.end()) return false;
  *plAnswer = it->second;
  return true;
}

void CAnswerCache::Store(const SQuestionKey& key, LONG lAnswer) {
  std::lock_guard<std::mutex> guard(m_lock);
  // A later answer to the same key replaces the earlier one.
  m_answers[key] = lAnswer;
}

}  // namespace KVRuntimeLogger
