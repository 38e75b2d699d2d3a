/*
 * Checks the URI access factory and the string list from outside, through their COM interfaces.
 * The factory is created, then asked to open each accessor for a plain path, a file URI and an
 * http URI; every request fails and empties the caller's VARIANT. Its argument and interface
 * errors are checked next. Keys added to a list come back in order through its read-only accessor,
 * and that accessor queries back to the very same list object.
 */
#include <gtest/gtest.h>

#include "family/DataServices/KVCFStringList.h"
#include "family/DataServices/VUDAUriAccessFactory.h"

namespace {

TEST(VUDAUriAccessFactory, ServesNoAccessor) {
  CComPtr<IVUDAUriAccessFactory> pFactory;
  ASSERT_EQ(CreateVUDAUriAccessFactory(&pFactory), S_OK);
  const wchar_t* accessors[] = {VUDA_ACCESSOR_CREATESTREAM, VUDA_ACCESSOR_STREAM, VUDA_ACCESSOR_BASICINFO,
                                VUDA_ACCESSOR_GETOBJECTMEDIATYPE, VUDA_ACCESSOR_GETOBJECTMETADATA};
  for (const wchar_t* pszAccessor : accessors) {
    for (const wchar_t* pszUri : {L"/tmp/a.jpg", L"file:///tmp/a.jpg", L"http://example.invalid/a.jpg"}) {
      VARIANT v;
      // Starts with a type set so that the check below can see OpenUriAs reset it to VT_EMPTY even
      // when it fails.
      v.vt = VT_I4;
      EXPECT_EQ(pFactory->OpenUriAs(CComBSTR(pszUri), CComBSTR(pszAccessor), &v), E_FAIL);
      EXPECT_EQ(v.vt, VT_EMPTY) << "the VARIANT is emptied";
    }
  }
}

TEST(VUDAUriAccessFactory, ArgumentErrors) {
  CComPtr<IVUDAUriAccessFactory> pFactory;
  ASSERT_EQ(CreateVUDAUriAccessFactory(&pFactory), S_OK);
  VARIANT v;
  EXPECT_EQ(pFactory->OpenUriAs(CComBSTR(L"/a"), CComBSTR(VUDA_ACCESSOR_STREAM), nullptr), E_POINTER);
  EXPECT_EQ(pFactory->OpenUriAs(nullptr, CComBSTR(VUDA_ACCESSOR_STREAM), &v), E_INVALIDARG);
  EXPECT_EQ(pFactory->OpenUriAs(CComBSTR(L"/a"), CComBSTR(L""), &v), E_INVALIDARG);
  EXPECT_EQ(CreateVUDAUriAccessFactory(nullptr), E_POINTER);
  CComPtr<IUnknown> pUnknown;
  EXPECT_EQ(pFactory.QueryInterface(&pUnknown), S_OK);
  CComPtr<IVUDAReadStreamAccessor> pNotServed;
  // The factory does not hand out an accessor interface itself; accessors would only come from
  // OpenUriAs.
  EXPECT_EQ(pFactory.QueryInterface(&pNotServed), E_NOINTERFACE);
}

TEST(KVCFStringList, KeepsKeysInOrderBehindItsReadOnlyAccessor) {
  CComPtr<IKVCFStringList> pList;
  ASSERT_EQ(CreateKVCFStringList(&pList), S_OK);
  EXPECT_EQ(pList->Add(L"VUDA.MetaData.OriginalURI"), S_OK);
  EXPECT_EQ(pList->Add(L"VUDA.MetaData.Title"), S_OK);
  EXPECT_EQ(pList->Add(nullptr), E_INVALIDARG);
  CComPtr<IKVCFConstStringList> pConst;
  ASSERT_EQ(pList->GetConstAccessor(&pConst), S_OK);
  ULONG ulCount = 0;
  ASSERT_EQ(pConst->GetCount(&ulCount), S_OK);
  EXPECT_EQ(ulCount, 2u);
  CComBSTR bstr;
  ASSERT_EQ(pConst->GetAt(1, &bstr), S_OK);
  EXPECT_EQ(bstr.ToWString(), L"VUDA.MetaData.Title");
  // Starts non-null so that the check below proves a failing GetAt clears its out pointer.
  BSTR bstrBeyond = reinterpret_cast<BSTR>(1);
  EXPECT_EQ(pConst->GetAt(2, &bstrBeyond), E_INVALIDARG);
  EXPECT_EQ(bstrBeyond, nullptr);
  CComPtr<IKVCFStringList> pBack;
  EXPECT_EQ(pConst.QueryInterface(&pBack), S_OK);
  // The same object, not a copy: changes through pList show through pConst.
  EXPECT_EQ(pBack.Get(), pList.Get());
}

}  // namespace
