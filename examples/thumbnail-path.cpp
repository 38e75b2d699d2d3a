// Prints the path of the cached thumbnail of the file named on the command
// line, making the thumbnail first when the cache has none that is current.
// The store is created through the component runtime like any registered
// class: this program links only libkvcom.
//
//   c++ -std=c++20 thumbnail-path.cpp $(pkg-config --cflags --libs kvthumb) -o thumbnail-path
#include <cstdio>
#include <filesystem>

#include <IKVThumbnailIconStore.h>
#include <platform/com/Com.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(hr)) return 1;
  {
    CComPtr<IKVThumbnailIconStore> store;
    hr = CoCreateInstance(CLSID_KVThumbnailIconStore, nullptr, CLSCTX_INPROC_SERVER, &store);
    if (FAILED(hr)) {
      std::fprintf(stderr, "creating the thumbnail store failed: 0x%08X (is the component registered?)\n",
                   static_cast<unsigned>(hr));
    } else {
      CComBSTR uri(std::filesystem::absolute(argv[1]).wstring());
      BSTR bstrPath = nullptr;
      // The shared store, 256 pixels, made when missing.
      hr = store->GetThumbnailUri(uri, nullptr, KVTHUMBNAIL_SIZE_LARGE, VARIANT_TRUE, &bstrPath);
      if (SUCCEEDED(hr)) std::printf("%s\n", std::filesystem::path(std::wstring(bstrPath)).c_str());
      else std::fprintf(stderr, "%s: no thumbnail: 0x%08X\n", argv[1], static_cast<unsigned>(hr));
      SysFreeString(bstrPath);
    }
  }
  CoUninitialize();
  return SUCCEEDED(hr) ? 0 : 1;
}
