// Windows Media album art: the picture the Windows media library keeps beside
// a Windows Media file, "AlbumArt_{<collection id>}_Large.jpg" in the file's
// folder, found through the file's collection id ("WM/WMCollectionID"). The
// id is read with the Windows Media Format runtime where it is installed and
// with the metadata library otherwise. The dispatcher makes one object per
// call.
#pragma once

#include <string>

#include "GDIPlusHelper.h"
#include "Helper/MediaTypeInfo.h"
#include "KVPicture.h"
#include "KVThumbnailTypes.h"
#include "family/RoRezuVezo/RoRezuVezoInterfaces.h"
#include "platform/com/Com.h"

class CKVThumbnailExtractorASF {
 public:
  // The set of keys asked of the metadata library: the collection id alone.
  class CUniqueStringContainerCollectionId final : public RoRezuVezo::IVoUniqueStringContainer {
   public:
    ULONG GetCount() const override { return 1; }
    // The key at index 0, null at any other.
    const wchar_t* GetAt(ULONG nIndex) const override;
    // Whether the text is the key, character for character.
    bool Contains(const wchar_t* pszValue) const override;
  };

  // Starts GDI+ for the object and opens the Windows Media Format runtime
  // when it is installed.
  CKVThumbnailExtractorASF();
  // Gives the runtime back.
  virtual ~CKVThumbnailExtractorASF();
  CKVThumbnailExtractorASF(const CKVThumbnailExtractorASF&) = delete;
  CKVThumbnailExtractorASF& operator=(const CKVThumbnailExtractorASF&) = delete;

  // On success (KVExtractStatusSucceeded) *peSource is METADATA_URI and
  // picture holds the album art, its longer side eThumbSize pixels (its own
  // size for eThumbSize <= 0); otherwise both are left as they were. The
  // media type is not read.
  virtual KVExtractStatus ExtractThumbnail(const std::wstring& wstrOriginalUri,
                                           const MetaData::CMediaTypeInfo& mediaType, LONG eThumbSize,
                                           KVTHUMBNAIL_EXTRACT_SOURCE* peSource, KVPicturePtr& picture);

  // The collection id of the Windows Media content in the stream; GUID_NULL
  // when it has none or it cannot be read.
  GUID ExtractCollectionIdFromStream(IStream* pStream);

 private:
  // The module handle of the runtime, traced as the logger's event records:
  // its value when it is made and whenever it changes, and its end.
  class CTracedModuleHandle {
   public:
    CTracedModuleHandle(void* hModule, const void* pOwner);
    ~CTracedModuleHandle();
    CTracedModuleHandle(const CTracedModuleHandle&) = delete;
    CTracedModuleHandle& operator=(const CTracedModuleHandle&) = delete;
    CTracedModuleHandle& operator=(void* hModule);
    void* Get() const { return m_hModule; }

   private:
    void Report(bool bAlive) const noexcept;

    void* m_hModule;
    const void* m_pOwner;
  };

  GUID CollectionIdFromWMVCore(IStream* pStream);
  GUID CollectionIdFromRoRezuVezo(IStream* pStream);
  KVExtractStatus LoadAlbumArt(const std::wstring& wstrOriginalUri, const GUID& collectionId, LONG eThumbSize,
                               KVTHUMBNAIL_EXTRACT_SOURCE* peSource, KVPicturePtr& picture);

  GDIPlusHelper::CGDIPlus m_gdiplus;
  CTracedModuleHandle m_hModuleWMVCore;
};
