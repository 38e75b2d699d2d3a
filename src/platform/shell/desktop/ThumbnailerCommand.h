// A thumbnailer's Exec line made into the argument vector of its program,
// without a shell: the line is split by the shell's quoting rules, then the
// % codes are expanded inside each argument.
#pragma once

#include <string>
#include <vector>

#include "platform/com/ComTypes.h"

struct SThumbnailerRequest {
  std::string strInputPath;   // absolute, so that it never reads as an option
  std::string strOutputPath;
  UINT uSize = 0;
};

class CThumbnailerCommand {
 public:
  // %i the input path, %u its file URI, %o the output path, %s the size,
  // %% a percent sign. A code never splits or joins arguments: a path with
  // blanks, quotes, "$(...)" or a newline stays one argument as it is.
  // E_INVALIDARG for a line that does not split (unbalanced quotes, empty),
  // any other % code or a lone % at the end; the input path's URI failing
  // gives its error too. argv is filled only on success.
  static HRESULT Build(const std::string& strExec, const SThumbnailerRequest& request, std::vector<std::string>& argv);
};
