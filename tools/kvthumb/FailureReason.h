// CFailureReason: why a command on one media file failed, found out after the
// fact where the tool can tell, in words a user can act on ("no such file",
// "permission denied on the store folder", ...). The result code the
// component returned is printed next to these words, never replaced by them.
#pragma once

#include <string>

#include "platform/com/Com.h"

class CFailureReason {
 public:
  static constexpr const char* kNoSuchFile = "no such file";
  static constexpr const char* kNotRegularFile = "not a regular file";
  static constexpr const char* kPermissionDenied = "permission denied";
  static constexpr const char* kStoreDenied = "permission denied on the store folder";
  static constexpr const char* kStoreReadOnly = "the store folder is on a read-only file system";
  static constexpr const char* kNoSpace = "no space left on the device";

  // What failed: a source, the result the component gave for it, and what
  // the command asked of the component.
  struct SFailure {
    SFailure(std::string uri, HRESULT result, bool extracted = false, std::string mediaType = {},
             std::string storeFolder = {})
        : strUri(std::move(uri)),
          hr(result),
          bExtracted(extracted),
          strMediaType(std::move(mediaType)),
          strStoreFolder(std::move(storeFolder)) {}

    std::string strUri;
    HRESULT hr;
    // The component extracted (or tried to): the media type may explain it.
    bool bExtracted;
    // The media type the caller named; empty: the one detected from the file.
    std::string strMediaType;
    // The store folder the command wrote to; empty when it wrote none.
    std::string strStoreFolder;
  };

  // The words that explain a failure, most specific first: the source, the
  // store folder, the result code, the media type. Empty when none apply.
  static std::string Explain(const SFailure& failure);

  // Words for an errno value; empty when there are none for it.
  static std::string FromErrno(int err);
  // Words for a failed result that carries a system error; empty otherwise.
  static std::string FromResult(HRESULT hr);
  // The local file a source names: a path as it is, the path of a file URI
  // of this machine. Empty for any other URI and for text that is no URI.
  static std::string LocalPath(const std::string& strUri);
  // What is wrong with a source before anything reads it: kNoSuchFile,
  // kNotRegularFile, kPermissionDenied. Empty when nothing is, and for a
  // source that is no local file.
  static std::string CheckSource(const std::string& strUri);
  // What keeps a store folder (or, while it does not exist yet, the folder
  // it will be made in) from taking new files: kStoreDenied, kStoreReadOnly,
  // kNoSpace; empty when nothing does.
  static std::string CheckStoreFolder(const std::string& strFolder);
  // For a readable file the component could not thumbnail: "no extractor
  // for this media type (TYPE)" when none of the component's own extractors
  // takes the type, else "the extractor for this media type made no picture
  // (TYPE)".
  static std::string FromMediaType(const std::string& strMediaType);
  // The kind of a reason, for counting alike failures together: its words
  // before any " (" detail.
  static std::string Kind(const std::string& strReason);
  // Whether the reason is the setup's fault rather than the file's: a store
  // folder that takes no files, no space left.
  static bool IsEnvironmental(const std::string& strReason);
};
