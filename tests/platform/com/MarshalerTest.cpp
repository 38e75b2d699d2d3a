/*
 * Tests the free-threaded marshaler as an aggregated inner object. Created for an OuterObject, it
 * must not hold its outer object and must pass IUnknown requests back to it. Created alone, it
 * answers only its own interfaces.
 */
#include <gtest/gtest.h>

#include "OuterObject.h"
#include "platform/com/Com.h"

namespace {

TEST(FreeThreadedMarshaler, AnswersMarshalForItsOuterObject) {
  auto* outer = new OuterObject();
  ASSERT_EQ(CoCreateFreeThreadedMarshaler(outer, &outer->m_pInner), S_OK);
  EXPECT_EQ(outer->Refs(), 1u) << "the marshaler must not hold its outer object";

  CComPtr<IMarshal> marshal;
  ASSERT_EQ(outer->QueryInterface(IID_IMarshal, reinterpret_cast<void**>(&marshal)), S_OK);
  // The IMarshal pointer is counted on the outer object, as aggregation requires.
  EXPECT_EQ(outer->Refs(), 2u);
  // Everything asked of IMarshal goes to the outer object.
  CComPtr<IUnknown> identity;
  ASSERT_EQ(marshal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  EXPECT_EQ(identity.Get(), static_cast<IUnknown*>(outer));
  identity.Release();
  // pv starts non-null, so the test sees that a failed QueryInterface clears it.
  void* pv = reinterpret_cast<void*>(1);
  EXPECT_EQ(marshal->QueryInterface(IID_IClassFactory, &pv), E_NOINTERFACE);
  EXPECT_EQ(pv, nullptr);
  marshal.Release();
  EXPECT_EQ(outer->Release(), 0u);  // releases the marshaler with it
}

TEST(FreeThreadedMarshaler, OwnUnknownAnswersOnlyItsInterfaces) {
  CComPtr<IUnknown> inner;
  ASSERT_EQ(CoCreateFreeThreadedMarshaler(nullptr, &inner), S_OK);
  CComPtr<IMarshal> marshal;
  EXPECT_EQ(inner.QueryInterface(&marshal), S_OK);
  CComPtr<IClassFactory> other;
  EXPECT_EQ(inner.QueryInterface(&other), E_NOINTERFACE);
  EXPECT_EQ(CoCreateFreeThreadedMarshaler(nullptr, nullptr), E_INVALIDARG);
}

}  // namespace
