#include "KVThumbParser.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include <CLI/CLI.hpp>

#include "ExitStatus.h"
#include "KVThumbCommand.h"

namespace {

// A value an option's check refused; its text is printed as it is.
class CUsageError : public CLI::ParseError {
 public:
  explicit CUsageError(std::string strText) : CLI::ParseError(std::move(strText), kExitUsage) {}
};

}  // namespace

CKVThumbParser::CKVThumbParser(const char* pszCommand)
    : m_strCommand(pszCommand),
      m_pApp(std::make_unique<CLI::App>(std::string(), std::string("kvthumb ") + pszCommand)) {
  // --help is answered as soon as it is read, whatever is wrong with the
  // other words (values are checked once all are read); the usage printed
  // is the command's own.
  m_pApp->set_help_flag();
  AddFlag("-h,--help", [] { throw CLI::CallForHelp(); })->trigger_on_parse();
  // The media libraries' messages reach stderr (see main.cpp).
  AddFlag("--verbose", [] { setenv("KVTHUMB_DEBUG", "1", 1); });
  // The arguments as they were typed (a list bound to a vector would split
  // a file name such as "[a,b]"), as many as there are: a positional takes
  // words while it has fewer than its minimum.
  constexpr int kAny = CLI::detail::expected_max_vector_size;
  m_pArguments = m_pApp->add_option("arguments")->expected(kAny, kAny)->multi_option_policy(
      CLI::MultiOptionPolicy::TakeAll);
}

CKVThumbParser::~CKVThumbParser() = default;

CLI::Option* CKVThumbParser::AddFlag(const std::string& strName, std::function<void()> onSet) {
  return m_pApp->add_flag_callback(strName, std::move(onSet));
}

CKVThumbParser& CKVThumbParser::Flag(const std::string& strName, bool& bSet) {
  AddFlag(strName, [&bSet] { bSet = true; });
  return *this;
}

CKVThumbParser& CKVThumbParser::Flag(const std::string& strName, std::function<void()> onSet) {
  AddFlag(strName, std::move(onSet));
  return *this;
}

CKVThumbParser& CKVThumbParser::Value(const std::string& strName, std::string& strValue) {
  return Value(strName, [&strValue](const std::string& strGiven) {
    strValue = strGiven;
    return std::string();
  });
}

CKVThumbParser& CKVThumbParser::Value(const std::string& strName, ValueTaker take) {
  m_pApp->add_option(strName)
      ->each([take = std::move(take)](const std::string& strGiven) {
        if (std::string strError = take(strGiven); !strError.empty()) throw CUsageError(std::move(strError));
      })
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  return *this;
}

CKVThumbParser& CKVThumbParser::Exclusive(const std::string& strFirst, const std::string& strSecond) {
  m_pApp->get_option(strFirst)->excludes(m_pApp->get_option(strSecond));
  m_strExclusion = strFirst + " and " + strSecond + " exclude each other";
  return *this;
}

std::optional<int> CKVThumbParser::Parse(const std::vector<std::string>& args) {
  try {
    // CLI11 takes the words last first.
    m_pApp->parse(std::vector<std::string>(args.rbegin(), args.rend()));
  } catch (const CLI::CallForHelp&) {
    return PrintCommandHelp(m_strCommand);
  } catch (const CLI::Error& error) {
    return Fail(Explain(error, args));
  }
  m_arguments = m_pArguments->results();
  return std::nullopt;
}

int CKVThumbParser::Fail(const std::string& strText) const {
  std::fprintf(stderr, "kvthumb %s: %s\n", m_strCommand.c_str(), strText.c_str());
  return kExitUsage;
}

std::string CKVThumbParser::Explain(const CLI::Error& error, const std::vector<std::string>& args) const {
  if (dynamic_cast<const CUsageError*>(&error)) return error.what();
  if (dynamic_cast<const CLI::ExcludesError*>(&error) && !m_strExclusion.empty()) return m_strExclusion;
  if (dynamic_cast<const CLI::ExtrasError*>(&error)) {
    // Every word that is no option is an argument, so only options are left,
    // besides the "--" that ended them.
    for (const std::string& strExtra : m_pApp->remaining()) {
      if (strExtra != "--") return "unknown option " + strExtra;
    }
  }
  // A value is missing only when its option is the last word.
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) && !args.empty()) {
    const CLI::Option* pOption = m_pApp->get_option_no_throw(args.back());
    if (pOption && pOption->get_expected_min() > 0) return "option " + args.back() + " needs a value";
  }
  return error.what();
}
