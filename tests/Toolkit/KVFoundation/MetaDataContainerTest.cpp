/*
 * Tests a container that holds a general property container plus an ordered list of per-stream
 * property containers. Streams can be inserted at an index or appended, fetched by index, removed
 * and cleared. The helpers give each inserted stream a "name" string, so the list order can be
 * compared as a vector of names. The tests also pin the error codes for bad indices and null
 * out-pointers. They check that containers handed out earlier are emptied, but stay usable, after
 * Clear or after the owner is destroyed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Toolkit/KVFoundation/MetaDataContainerImpl.h"
#include "Toolkit/KVFoundation/StringReceiver.h"
#include "platform/com/ComPtr.h"

using namespace RoRezuVezo;

namespace {

// Create hands back a raw pointer that the CComPtr takes over; if it is null the expectation fails
// but the empty pointer is still returned.
CComPtr<IMetaDataContainer> NewContainer() {
  CComPtr<IMetaDataContainer> p(CMetaDataContainerImpl::Create());
  EXPECT_TRUE(p);
  return p;
}

CComPtr<IPropertyContainer> Stream(IMetaDataContainer* p, LONG index) {
  CComPtr<IPropertyContainer> stream;
  EXPECT_EQ(p->GetStreamMetaData(index, &stream), S_OK);
  return stream;
}

// The "name" of each stream, in list order.
std::vector<std::wstring> Names(IMetaDataContainer* p) {
  LONG count = 0;
  EXPECT_EQ(p->GetStreamCount(&count), S_OK);
  std::vector<std::wstring> names;
  for (LONG i = 0; i < count; ++i) {
    CStringReceiver name;
    Stream(p, i)->GetString(L"name", &name);
    names.push_back(name.GetValue());
  }
  return names;
}

void InsertNamed(IMetaDataContainer* p, LONG index, const wchar_t* name) {
  // ASSERT_EQ in a void helper returns only from the helper, so a failed insert skips the naming
  // below.
  ASSERT_EQ(p->InsertStreamMetaData(index), S_OK);
  LONG count = 0;
  p->GetStreamCount(&count);
  // Out-of-range indices append, so the new stream is the last one; the count here already
  // includes it. E.g. inserting at -5 into four streams gives count 5 and at = 4.
  const LONG at = index < 0 || index >= count ? count - 1 : index;
  Stream(p, at)->SetString(L"name", name);
}

}  // namespace

TEST(MetaDataContainer, InsertBeforeAnIndexOrAppend) {
  auto p = NewContainer();
  InsertNamed(p, -1, L"a");   // negative appends
  InsertNamed(p, 0, L"b");    // before a
  InsertNamed(p, 2, L"c");    // past the end appends
  InsertNamed(p, 1, L"d");    // between b and a
  InsertNamed(p, -5, L"e");
  // Traced: a, then b a, then b a c, then b d a c, then b d a c e.
  EXPECT_EQ(Names(p), (std::vector<std::wstring>{L"b", L"d", L"a", L"c", L"e"}));
  EXPECT_EQ(p->RemoveStreamMetaData(1), S_OK);
  EXPECT_EQ(Names(p), (std::vector<std::wstring>{L"b", L"a", L"c", L"e"}));
}

TEST(MetaDataContainer, BadIndicesAndNullPointers) {
  auto p = NewContainer();
  p->InsertStreamMetaData(-1);
  CComPtr<IPropertyContainer> stream;
  // With one stream only index 0 is valid, so -1 and 1 are both rejected.
  EXPECT_EQ(p->GetStreamMetaData(-1, &stream), E_INVALIDARG);
  EXPECT_EQ(p->GetStreamMetaData(1, &stream), E_INVALIDARG);
  EXPECT_EQ(p->GetStreamMetaData(0, nullptr), E_POINTER);
  EXPECT_EQ(p->RemoveStreamMetaData(1), E_INVALIDARG);
  EXPECT_EQ(p->RemoveStreamMetaData(-1), E_INVALIDARG);
  EXPECT_EQ(p->GetStreamCount(nullptr), E_POINTER);
  EXPECT_EQ(p->GetGeneralMetaData(nullptr), E_POINTER);
}

TEST(MetaDataContainer, ClearEmptiesStreamsAndGeneral) {
  auto p = NewContainer();
  CComPtr<IPropertyContainer> general;
  ASSERT_EQ(p->GetGeneralMetaData(&general), S_OK);
  general->SetLong(L"g", 1);
  InsertNamed(p, -1, L"s");
  // Keeps its own reference so the container survives Clear and its state can be checked
  // afterwards.
  CComPtr<IPropertyContainer> held = Stream(p, 0);
  EXPECT_EQ(p->Clear(), S_OK);
  LONG count = -1;
  p->GetStreamCount(&count);
  EXPECT_EQ(count, 0);
  // The general container fetched before Clear is the object Clear empties, not a detached copy.
  EXPECT_EQ(general->GetCount(), 0u);
  // A stream container someone still holds was cleared but stays usable.
  EXPECT_EQ(held->GetCount(), 0u);
}

TEST(MetaDataContainer, ContainersOutliveTheirOwnerWhileHeld) {
  CComPtr<IPropertyContainer> general, stream;
  {
    auto p = NewContainer();
    p->InsertStreamMetaData(-1);
    p->GetGeneralMetaData(&general);
    stream = Stream(p, 0);
    general->SetString(L"k", L"v");
  }
  // The owner is gone; its destructor cleared what it held.
  EXPECT_EQ(general->GetCount(), 0u);
  // A container left after its owner died still accepts writes.
  EXPECT_TRUE(general->SetString(L"k", L"again"));
}

TEST(MetaDataContainer, FactoryGivesACountOfZero) {
  CMetaDataContainerImpl* p = CMetaDataContainerImpl::Create();
  ASSERT_NE(p, nullptr);
  // AddRef and Release report S_OK rather than a count; one pair takes a fresh object from zero
  // back to zero and destroys it.
  EXPECT_EQ(p->AddRef(), S_OK);
  EXPECT_EQ(p->Release(), S_OK);  // back to 0: destroyed (a leak or double free shows under the sanitizer)
}
