// The URI grammar (uri_parser) and the record it fills. One grammar object
// and one result record serve the whole process; parses are serialised.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Toolkit/KVFoundation/KVFUri.h"

struct SKVFUriGrammarResult {
  std::wstring strScheme;
  std::wstring strHost;
  std::wstring strUserInfo;      // what the user-information rule matched last
  bool bHasUserInfo = false;     // an "@" followed it
  std::wstring strPath;          // the absolute path
  std::wstring strPathAndQuery;  // the absolute path with its query, or a query alone
  std::wstring strQuery;
  std::wstring strFragment;
  KVFURI_HOSTNAME_TYPE eHostType = KVFURI_HOSTNAME_NONE;
  bool bHasPort = false;
  unsigned uPort = 0;
  std::vector<std::wstring> vecSegments;
};

namespace KVFUriGrammar {

// Parses the whole of strText; false when the grammar does not match all of
// it. The work is iterative: the depth of the parser does not grow with the
// length of the text.
bool Parse(std::wstring_view strText, SKVFUriGrammarResult& result);

}  // namespace KVFUriGrammar
