// The answers to questions asked with the remember flag, shared by every
// thread of the process and keyed by everything that identifies the question.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "platform/com/ComTypes.h"

namespace KVRuntimeLogger {

// Severity, category, file, line, function, question, second text.
using SQuestionKey = std::tuple<LONG, std::wstring, std::wstring, LONG, std::wstring, std::wstring, std::wstring>;

// Null strings count as empty ones.
SQuestionKey MakeQuestionKey(LONG lSeverity, LPCWSTR pszCategory, LPCWSTR pszFile, LONG lLine, LPCWSTR pszFunction,
                             LPCWSTR pszQuestion, LPCWSTR pszText);

class CAnswerCache {
 public:
  static CAnswerCache& Instance();

  // True with *plAnswer set when the question was answered before.
  bool Find(const SQuestionKey& key, LONG* plAnswer) const;
  void Store(const SQuestionKey& key, LONG lAnswer);

 private:
  mutable std::mutex m_lock;  // held only while looking up or storing
  std::map<SQuestionKey, LONG> m_answers;
};

}  // namespace KVRuntimeLogger
