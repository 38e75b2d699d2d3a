/*
 * Splits a canonical URI text into scheme, user info, host, port, path segments, query and
 * fragment with a Boost.Spirit classic grammar whose semantic actions write straight into one
 * SKVFUriGrammarResult. One grammar object and its record live for the whole process. Parse takes
 * a mutex, clears the record, runs the grammar over the whole text and moves the record out only
 * when every character matched.
 */
#include "Toolkit/KVFoundation/KVFUriGrammar.h"

#include <boost/spirit/include/classic_chset.hpp>
#include <boost/spirit/include/classic_core.hpp>
#include <boost/spirit/include/classic_epsilon.hpp>
#include <mutex>

namespace {

namespace sp = boost::spirit::classic;
using Iterator = const wchar_t*;
using CharSet = sp::chset<wchar_t>;

CharSet Chars(const wchar_t* pszChars) {
  CharSet set;
  for (const wchar_t* p = pszChars; *p; ++p) set.set(sp::range<wchar_t>(*p, *p));
  return set;
}

CharSet Range(wchar_t from, wchar_t to) {
  CharSet set;
  set.set(sp::range<wchar_t>(from, to));
  return set;
}

// Semantic actions: each writes one field of the result record.
struct SAssignText {
  std::wstring& strTarget;
  void operator()(Iterator first, Iterator last) const { strTarget.assign(first, last); }
};

struct SAssignLiteral {
  std::wstring& strTarget;
  const wchar_t* pszValue;
  void operator()(Iterator, Iterator) const { strTarget = pszValue; }
};

struct SAppendSegment {
  std::vector<std::wstring>& vecSegments;
  void operator()(Iterator first, Iterator last) const { vecSegments.emplace_back(first, last); }
};

// Called for the "/" of an absolute path (with the character) and for the
// end of a bracketed URI (with the empty range there).
struct SAppendRoot {
  std::vector<std::wstring>& vecSegments;
  void operator()(wchar_t) const { vecSegments.emplace_back(L"/"); }
  void operator()(Iterator, Iterator) const { vecSegments.emplace_back(L"/"); }
};

struct SSetHostType {
  KVFURI_HOSTNAME_TYPE& eTarget;
  KVFURI_HOSTNAME_TYPE eValue;
  void operator()(Iterator, Iterator) const { eTarget = eValue; }
};

struct SSetFlag {
  bool& bTarget;
  void operator()(Iterator, Iterator) const { bTarget = true; }
};

struct SAssignPort {
  SKVFUriGrammarResult& result;
  void operator()(unsigned uPort) const {
    result.bHasPort = true;
    result.uPort = uPort;
  }
};

// Each form of the start rule begins with a clean record, so that nothing a
// form matched before it failed stays behind.
struct SReset {
  SKVFUriGrammarResult& result;
  void operator()(Iterator, Iterator) const { result = SKVFUriGrammarResult(); }
};

class uri_parser : public sp::grammar<uri_parser> {
 public:
  explicit uri_parser(SKVFUriGrammarResult& result) : m_result(result) {}

  template <typename ScannerT>
  struct definition {
    using Rule = sp::rule<ScannerT>;

    explicit definition(const uri_parser& self) {
      SKVFUriGrammarResult& r = self.m_result;
      const CharSet alpha = Range(L'a', L'z') | Range(L'A', L'Z');
      const CharSet digit = Range(L'0', L'9');
      const CharSet hex = digit | Range(L'a', L'f') | Range(L'A', L'F');
      const CharSet latin1 = Range(0x80, 0xFF);
      // Space, braces, "|", backslash, "^", "~", "[", "]" and "`" count as unreserved, so they are
      // accepted in user info and path segments.
      const CharSet unreserved = alpha | digit | Chars(L"$-_.+") | Chars(L"!*'(), ") | Chars(L"{}|\\^~[]`");
      const CharSet reserved = Chars(L";/?:@&=");
      // Characters of a host that is neither an address nor a domain name.
      const CharSet hostChars = alpha | digit | latin1 | Chars(L"-._~!$&'()*+,;=");

      escape = sp::ch_p(L'%') >> hex >> hex;
      uchar = (unreserved | latin1) | escape;
      xchar = (unreserved | reserved | latin1) | escape;
      scheme = alpha >> +(alpha | digit | Chars(L"+-."));

      user = +(uchar | Chars(L";?&="));
      userInfo = (user >> !(sp::ch_p(L':') >> user))[SAssignText{r.strUserInfo}];

      // An address or a domain name must end where the host ends; otherwise
      // the host is a run of other characters.
      hostEnd = ~sp::eps_p(hostChars | sp::ch_p(L'%'));
      octet = digit >> !digit >> !digit;
      ipv4 = octet >> L'.' >> octet >> L'.' >> octet >> L'.' >> octet >> hostEnd;
      ipv6 = sp::ch_p(L'[') >> +(hex | Chars(L":.")) >> L']';
      label = (alpha | digit) >> *((alpha | digit) | (+sp::ch_p(L'-') >> (alpha | digit)));
      domain = ((+(label >> L'.') >> label) | label) >> hostEnd;
      otherHost = +(hostChars | escape);
      // The forms are tried in this order, so a dotted-decimal host is typed IPv4 before it could
      // count as a domain name; strHost gets the matched text whichever form won.
      host = (ipv4[SSetHostType{r.eHostType, KVFURI_HOSTNAME_IPV4}] |
              ipv6[SSetHostType{r.eHostType, KVFURI_HOSTNAME_IPV6}] |
              domain[SSetHostType{r.eHostType, KVFURI_HOSTNAME_NAME}] |
              otherHost[SSetHostType{r.eHostType, KVFURI_HOSTNAME_OTHER}])[SAssignText{r.strHost}];
      port = sp::uint_parser<unsigned, 10, 1, -1>()[SAssignPort{r}];
      hostPort = host >> !(sp::ch_p(L':') >> port);

      segment = +(uchar | Chars(L":;|@&="));
      // Example: "a/b/c" appends "a/", "b/" and then "c"; a path ending in "/" has no bare last
      // segment.
      segments = (+((segment >> L'/')[SAppendSegment{r.vecSegments}]) >> !segment[SAppendSegment{r.vecSegments}]) |
                 segment[SAppendSegment{r.vecSegments}];
      // The root "/" becomes a segment of its own ahead of the rest, and strPath includes it.
      absPath = (sp::ch_p(L'/')[SAppendRoot{r.vecSegments}] >> !segments)[SAssignText{r.strPath}];
      query = sp::ch_p(L'?') >> (*xchar)[SAssignText{r.strQuery}];
      fragment = sp::ch_p(L'#') >> (*xchar)[SAssignText{r.strFragment}];
      pathAndQuery = ((absPath >> !query) | query)[SAssignText{r.strPathAndQuery}];
      resource = (pathAndQuery >> !fragment) | fragment;

      // Example: "urn:[abc]" gives scheme "urn", host "abc" and type BRACKETED; with nothing after
      // "]", a lone "/" segment is appended.
      bracketed = scheme[SAssignText{r.strScheme}] >> sp::str_p(L":[") >>
                  (*(sp::anychar_p - L']'))[SAssignText{r.strHost}] >> L']' >>
                  sp::eps_p[SSetHostType{r.eHostType, KVFURI_HOSTNAME_BRACKETED}] >>
                  (resource | sp::end_p[SAppendRoot{r.vecSegments}]);
      fileForm = sp::str_p(L"file://")[SAssignLiteral{r.strScheme, L"file"}] >> !hostPort >> !absPath;
      general = scheme[SAssignText{r.strScheme}] >> L':' >> !sp::str_p(L"//") >>
                !((userInfo >> L'@')[SSetFlag{r.bHasUserInfo}]) >> ((hostPort >> !resource) | resource);

      // The first form that consumes the whole text wins: bracketed, then the file form, then the
      // general one.
      uri = (sp::eps_p[SReset{r}] >> bracketed >> sp::end_p) | (sp::eps_p[SReset{r}] >> fileForm >> sp::end_p) |
            (sp::eps_p[SReset{r}] >> general >> sp::end_p);
    }

    const Rule& start() const { return uri; }

    Rule escape, uchar, xchar, scheme, user, userInfo, hostEnd, octet, ipv4, ipv6, label, domain, otherHost, host,
        port, hostPort, segment, segments, absPath, query, fragment, pathAndQuery, resource, bracketed, fileForm,
        general, uri;
  };

 private:
  SKVFUriGrammarResult& m_result;
};

// The grammar and the record it writes, shared by every parse of the process.
struct SSharedParser {
  // parser keeps a reference to result, so both live in one object, and result is declared first
  // so that it is constructed before parser.
  std::mutex lock;
  SKVFUriGrammarResult result;
  uri_parser parser{result};
};

SSharedParser& SharedParser() {
  static SSharedParser shared;
  return shared;
}

}  // namespace

namespace KVFUriGrammar {

bool Parse(std::wstring_view strText, SKVFUriGrammarResult& result) {
  SSharedParser& shared = SharedParser();
  std::lock_guard<std::mutex> guard(shared.lock);
  shared.result = SKVFUriGrammarResult();
  const Iterator first = strText.data();
  // full requires every character to be consumed; on failure the caller's result is left
  // untouched.
  if (!sp::parse(first, first + strText.size(), shared.parser).full) return false;
  // Moved out, not copied: the record is reset before the next parse.
  result = std::move(shared.result);
  return true;
}

}  // namespace KVFUriGrammar
