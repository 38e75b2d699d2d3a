/*
 * Turns a thumbnailer's Exec line into an argument vector. g_shell_parse_argv splits the line,
 * g_filename_to_uri gives the %u value, and Expand substitutes the codes inside each argument
 * after it has been split.
 */
#include "platform/shell/desktop/ThumbnailerCommand.h"

#include "platform/shell/glib/GLibHolders.h"

namespace {

struct SExpansion {
  std::string strInput;
  std::string strUri;
  std::string strOutput;
  std::string strSize;
};

// The argument with its codes replaced; false for an unknown code.
bool Expand(const char* pszArgument, const SExpansion& values, std::string& out) {
  out.clear();
  for (const char* p = pszArgument; *p; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    // The pre-increment steps past the '%'. A '%' at the end reads the NUL, hits default and
    // returns before the loop can step beyond the terminator. For example, "-s %s" with size 128
    // gives "-s 128", and "100%%" gives "100%".
    switch (*++p) {
      case 'i': out += values.strInput; break;
      case 'u': out += values.strUri; break;
      case 'o': out += values.strOutput; break;
      case 's': out += values.strSize; break;
      case '%': out += '%'; break;
      default: return false;  // also the terminating NUL of a lone %
    }
  }
  return true;
}

}  // namespace

HRESULT CThumbnailerCommand::Build(const std::string& strExec, const SThumbnailerRequest& request,
                                   std::vector<std::string>& argv) {
  gchar** pRawArgv = nullptr;
  GError* pRawError = nullptr;
  if (!g_shell_parse_argv(strExec.c_str(), nullptr, &pRawArgv, &pRawError))
    return KVGLib::HresultFromGError(KVGLib::ErrorPtr(pRawError).get());
  KVGLib::StrvPtr parsed(pRawArgv);
  // pRawError is still null here because the parse succeeded, as GLib requires of an error
  // argument.
  KVGLib::CharPtr uri(g_filename_to_uri(request.strInputPath.c_str(), nullptr, &pRawError));
  if (!uri) return KVGLib::HresultFromGError(KVGLib::ErrorPtr(pRawError).get());
  const SExpansion values{request.strInputPath, uri.get(), request.strOutputPath, std::to_string(request.uSize)};
  std::vector<std::string> expanded;
  // Each piece is expanded only after splitting, so a substituted path can never add or merge
  // arguments.
  for (gchar** p = parsed.get(); *p; ++p) {
    std::string argument;
    if (!Expand(*p, values, argument)) return E_INVALIDARG;
    expanded.push_back(std::move(argument));
  }
  // argv is assigned only after every argument has expanded.
  argv = std::move(expanded);
  return S_OK;
}
