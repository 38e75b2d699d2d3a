// The shell's namespace as the shell extractor walks it, on the shell module
// and the tests' own desktop (shell/ShellTestEnvironment.h): folders parse
// names into item id lists and bind to folders, items give thumbnail and
// icon extraction objects, and the shell item's factory makes images.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/com/Com.h"
#include "platform/com/WinError.h"
#include "platform/shell/ShellNamespace.h"
#include "platform/system/ProcessInfo.h"
#include "shell/ShellTestEnvironment.h"

namespace {

// Hands the environment to gtest, which owns it and runs its SetUp before any test; the variable
// exists only so the call runs during static initialisation.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new CShellTestEnvironment);

// An item id list freed with the shell allocator.
struct SIdList {
  // Filled by ParseDisplayName and left null when parsing fails.
  PIDLIST_RELATIVE pidl = nullptr;
  // Frees the list through the shell's IMalloc, the allocator the parse calls return lists from;
  // nothing is freed when the list is null or no allocator can be had.
  ~SIdList() {
    CComPtr<IMalloc> pMalloc;
    if (pidl && SUCCEEDED(SHGetMalloc(&pMalloc))) pMalloc->Free(pidl);
  }
};

class ShellNamespaceTest : public ::testing::Test {
 protected:
  // Binds m_pFolder to the test root in two steps: the desktop parses the absolute root into an id
  // list, then binds that list to an IShellFolder. Each ASSERT stops the test before m_pFolder is
  // used if its step fails.
  void SetUp() override {
    ASSERT_EQ(SHGetDesktopFolder(&m_pDesktop), S_OK);
    std::wstring strFolder = CShellTestEnvironment::Root().wstring();
    ASSERT_EQ(m_pDesktop->ParseDisplayName(nullptr, nullptr, strFolder.data(), nullptr, &m_folderId.pidl, nullptr),
              S_OK);
    ASSERT_EQ(m_pDesktop->BindToObject(m_folderId.pidl, nullptr, IID_IShellFolder,
                                       reinterpret_cast<void**>(&m_pFolder)),
              S_OK);
  }

  // The id list of a name in the folder.
  HRESULT Parse(const std::wstring& strName, SIdList& id) {
    // ParseDisplayName takes a non-const string, so a writable copy of the name is passed.
    std::wstring strCopy = strName;
    return m_pFolder->ParseDisplayName(nullptr, nullptr, strCopy.data(), nullptr, &id.pidl, nullptr);
  }
  template <class T>
  HRESULT UiObject(const SIdList& id, CComPtr<T>& p) {
    // GetUIObjectOf takes an array of id lists; this local pointer serves as an array of one.
    LPCITEMIDLIST pidl = id.pidl;
    // T::kIID picks the interface from the template argument, so callers choose it only through
    // the CComPtr type they pass.
    return m_pFolder->GetUIObjectOf(nullptr, 1, &pidl, T::kIID, nullptr, reinterpret_cast<void**>(&p));
  }

  CComPtr<IShellFolder> m_pDesktop, m_pFolder;
  // Holds the root's id list for the fixture's lifetime; as the last member it is freed before the
  // folder pointers are released.
  SIdList m_folderId;
};

TEST_F(ShellNamespaceTest, NamesParseIntoIdListsOnlyWhereTheyBelong) {
  const HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  const struct {
    bool bDesktop;
    std::wstring strName;
    HRESULT hr;
  } cases[] = {
      {true, CShellTestEnvironment::Notes().wstring(), S_OK},
      {true, L"notes.txt", E_INVALIDARG},  // the desktop takes absolute paths
      {true, (CShellTestEnvironment::Root() / "missing").wstring(), kNotFound},
      {false, L"notes.txt", S_OK},
      {false, L"missing.txt", kNotFound},
      {false, L"data/thumbnailers", E_INVALIDARG},  // a folder takes names, not paths
      {false, L"", E_INVALIDARG},
  };
  for (const auto& c : cases) {
    SIdList id;
    std::wstring strName = c.strName;
    // Both CComPtrs are converted to raw pointers so the two branches of the conditional have one
    // type.
    IShellFolder* pFolder = c.bDesktop ? static_cast<IShellFolder*>(m_pDesktop) : static_cast<IShellFolder*>(m_pFolder);
    EXPECT_EQ(pFolder->ParseDisplayName(nullptr, nullptr, strName.data(), nullptr, &id.pidl, nullptr), c.hr)
        << (c.bDesktop ? "desktop: " : "folder: ") << std::string(c.strName.begin(), c.strName.end());
    // A list comes back exactly when parsing succeeds; on every failure the output stays null.
    EXPECT_EQ(id.pidl != nullptr, c.hr == S_OK);
  }
  SIdList file;
  ASSERT_EQ(Parse(L"notes.txt", file), S_OK);
  CComPtr<IShellFolder> pNotAFolder;
  // Binding a file's id list as a folder fails with the not-found code.
  EXPECT_EQ(m_pFolder->BindToObject(file.pidl, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&pNotAFolder)),
            kNotFound);
}

TEST_F(ShellNamespaceTest, AMalformedIdListIsRefused) {
  // One id of 40 bytes claimed in a list of 6 bytes with no end marker where
  // the id claims it ends.
  alignas(8) BYTE bytes[64] = {40, 0, 'x', 'y', 0, 0};
  // alignas(8) keeps the byte buffer aligned for reading it as an id list.
  const auto* pidl = reinterpret_cast<LPCITEMIDLIST>(bytes);
  CComPtr<IExtractIconW> pIcon;
  EXPECT_EQ(m_pFolder->GetUIObjectOf(nullptr, 1, &pidl, IID_IExtractIconW, nullptr, reinterpret_cast<void**>(&pIcon)),
            E_INVALIDARG);
  // With every byte zero, the list holds only its terminator, and asking for an object of one item
  // on it is refused as well.
  std::memset(bytes, 0, sizeof bytes);  // an empty list
  EXPECT_EQ(m_pFolder->GetUIObjectOf(nullptr, 1, &pidl, IID_IExtractIconW, nullptr, reinterpret_cast<void**>(&pIcon)),
            E_INVALIDARG);
}

// The thumbnail route takes the size it is given, beyond 256 too.
TEST_F(ShellNamespaceTest, AnItemWithAThumbnailerExtractsItsImageAtTheSizeAsked) {
  SIdList id;
  ASSERT_EQ(Parse(L"notes.txt", id), S_OK);
  CComPtr<IExtractImage> pExtract;
  ASSERT_EQ(UiObject(id, pExtract), S_OK);
  HBITMAP hbm = nullptr;
  // Extract called before GetLocation has no size yet and returns E_UNEXPECTED, so GetLocation
  // must come first.
  EXPECT_EQ(pExtract->Extract(&hbm), E_UNEXPECTED) << "no size given yet";
  wchar_t wszLocation[1000] = {};
  wchar_t wszShort[4] = {};
  DWORD dwPriority = IEIT_PRIORITY_NORMAL, dwFlags = IEIFLAG_SCREEN;
  const SIZE size{512, 512};
  // A buffer of 4 characters cannot hold the path, so GetLocation reports
  // ERROR_INSUFFICIENT_BUFFER; the next call, with room, succeeds and fixes the 512 × 512 size
  // that Extract uses.
  EXPECT_EQ(pExtract->GetLocation(wszShort, 4, &dwPriority, &size, 32, &dwFlags),
            HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
  ASSERT_EQ(pExtract->GetLocation(wszLocation, 1000, &dwPriority, &size, 32, &dwFlags), S_OK);
  EXPECT_EQ(std::wstring(wszLocation), CShellTestEnvironment::Notes().wstring());
  ASSERT_EQ(pExtract->Extract(&hbm), S_OK);
  ASSERT_NE(hbm, nullptr);
  // The width follows the 512 given to GetLocation.
  EXPECT_EQ(hbm->width, 512);
  EXPECT_EQ(hbm->rgba[0], 255) << "the thumbnailer's red";
  DeleteObject(hbm);
}

TEST_F(ShellNamespaceTest, AnItemWithoutAThumbnailerHasOnlyItsTypesIcon) {
  const std::filesystem::path blob = CShellTestEnvironment::Root() / "blob.bin";
  // The explicit length of 4 keeps the leading NUL, which would otherwise make the string empty.
  std::ofstream(blob, std::ios::binary) << std::string("\x00\x01\x02\x03", 4);
  SIdList id;
  ASSERT_EQ(Parse(L"blob.bin", id), S_OK);
  CComPtr<IExtractImage> pExtract;
  // With no thumbnailer for its type, the item offers no IExtractImage at all.
  EXPECT_EQ(UiObject(id, pExtract), E_NOINTERFACE);

  SIdList notes;
  ASSERT_EQ(Parse(L"notes.txt", notes), S_OK);
  CComPtr<IExtractIconW> pIcon;
  ASSERT_EQ(UiObject(notes, pIcon), S_OK);
  wchar_t wszIconFile[260] = {};
  int iIndex = -1;
  UINT uFlags = 0;
  ASSERT_EQ(pIcon->GetIconLocation(GIL_FORSHELL, wszIconFile, 260, &iIndex, &uFlags), S_OK);
  EXPECT_EQ(iIndex, 0);
  EXPECT_NE(std::wstring(wszIconFile).find(L"kvtest"), std::wstring::npos) << "the test theme's text icon";
  // hSmall starts non-null so the test can see Extract clear it: the size 48 has a zero high word,
  // so no small icon is asked for.
  HICON hLarge = nullptr, hSmall = reinterpret_cast<HICON>(1);
  ASSERT_EQ(pIcon->Extract(wszIconFile, 0, &hLarge, &hSmall, 48), S_OK);
  EXPECT_EQ(hSmall, nullptr);
  ASSERT_NE(hLarge, nullptr);
  EXPECT_EQ(hLarge->width, 48);
  EXPECT_EQ(hLarge->rgba[2], 255) << "blue";
  DestroyIcon(hLarge);
  // An empty icon file name is refused.
  EXPECT_EQ(pIcon->Extract(L"", 0, &hLarge, nullptr, 48), E_INVALIDARG);
}

// The shell item, looked up in the module by name as its callers do.
TEST_F(ShellNamespaceTest, TheShellItemsFactoryMakesThumbnailsOrIconsAsAsked) {
  // Locates the folder of the module that holds SHGetMalloc and loads the shell module by its file
  // name from there.
  const std::string strModule = FolderOfPath(GetModulePath(reinterpret_cast<const void*>(&SHGetMalloc))) +
                                kShellModuleFileName;
  // RTLD_LOCAL keeps the module's symbols out of the global namespace; the factory is then found
  // by name with dlsym.
  void* hModule = dlopen(strModule.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(hModule, nullptr) << dlerror();
  auto pfnCreate = reinterpret_cast<PFN_SHCreateItemFromParsingName>(dlsym(hModule, kShellCreateItemName));
  ASSERT_NE(pfnCreate, nullptr);
  CComPtr<IShellItem> pMissing;
  EXPECT_EQ(pfnCreate(L"/nonexistent/kv-shell-item", nullptr, IID_IShellItem, reinterpret_cast<void**>(&pMissing)),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  // A relative name gives E_INVALIDARG, while a missing absolute name gives the not-found code.
  EXPECT_EQ(pfnCreate(L"relative", nullptr, IID_IShellItem, reinterpret_cast<void**>(&pMissing)), E_INVALIDARG);

  CComPtr<IShellItem> pItem;
  ASSERT_EQ(pfnCreate(CShellTestEnvironment::Notes().wstring().c_str(), nullptr, IID_IShellItem,
                      reinterpret_cast<void**>(&pItem)),
            S_OK);
  CComPtr<IShellItemImageFactory> pFactory;
  ASSERT_EQ(pItem->QueryInterface(IID_IShellItemImageFactory, reinterpret_cast<void**>(&pFactory)), S_OK);
  const struct {
    int flags;
    LONG lSide;
    BYTE red;  // 255: the thumbnailer's red; 0: the blue icon
  } cases[] = {{0, 96, 255}, {SIIGBF_THUMBNAILONLY, 64, 255}, {SIIGBF_ICONONLY, 32, 0}};
  for (const auto& c : cases) {
    HBITMAP hbm = nullptr;
    ASSERT_EQ(pFactory->GetImage(SIZE{c.lSide, c.lSide}, c.flags, &hbm), S_OK) << c.flags;
    // Only the longer side is checked against the requested side.
    EXPECT_EQ(std::max(hbm->width, hbm->height), c.lSide);
    EXPECT_EQ(hbm->rgba[0], c.red) << c.flags;
    DeleteObject(hbm);
  }
  HBITMAP hbm = nullptr;
  // A zero size is refused.
  EXPECT_EQ(pFactory->GetImage(SIZE{0, 0}, 0, &hbm), E_INVALIDARG);
  // Both interfaces are released before dlclose, since their code lives in the module being
  // unloaded.
  pFactory.Release();
  pItem.Release();
  dlclose(hModule);
}

}  // namespace
