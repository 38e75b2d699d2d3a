/*
 * Checks the ownership rules of the VARIANT helpers. VariantCopy duplicates a BSTR and adds a
 * reference to an interface. Overwriting a destination first clears what it held. A type the
 * helpers do not handle is refused by both copy and clear, and the destination is left untouched.
 */
#include <gtest/gtest.h>

#include "CountedObject.h"
#include "platform/com/Variant.h"

namespace {

TEST(Variant, CopyDuplicatesBstrAndClearFreesIt) {
  VARIANT src;
  VariantInit(&src);
  src.vt = VT_BSTR;
  src.bstrVal = SysAllocString(L"text");
  VARIANT dst;
  VariantInit(&dst);
  ASSERT_EQ(VariantCopy(&dst, &src), S_OK);
  EXPECT_EQ(dst.vt, VT_BSTR);
  // A different pointer shows the string was duplicated, so clearing src below cannot free dst's
  // copy.
  EXPECT_NE(dst.bstrVal, src.bstrVal);
  EXPECT_STREQ(dst.bstrVal, L"text");
  EXPECT_EQ(VariantClear(&src), S_OK);
  EXPECT_EQ(src.vt, VT_EMPTY);
  EXPECT_STREQ(dst.bstrVal, L"text");
  VariantClear(&dst);
}

TEST(Variant, CopyAddsInterfaceReferenceAndOverwriteReleasesOld) {
  bool destroyed = false;
  auto* obj = new CountedObject(&destroyed);
  VARIANT a, b, number;
  VariantInit(&a);
  VariantInit(&b);
  VariantInit(&number);
  a.vt = VT_UNKNOWN;
  a.punkVal = obj;  // takes the creation reference
  ASSERT_EQ(VariantCopy(&b, &a), S_OK);
  // The count is 2: the creation reference now owned by a, plus the one the copy added for b.
  EXPECT_EQ(obj->Refs(), 2u);
  EXPECT_EQ(VariantCopy(&a, &a), S_OK);  // onto itself: nothing changes
  EXPECT_EQ(obj->Refs(), 2u);
  number.vt = VT_I4;
  number.lVal = 42;
  ASSERT_EQ(VariantCopy(&b, &number), S_OK);  // drops b's reference
  EXPECT_EQ(obj->Refs(), 1u);
  EXPECT_EQ(b.lVal, 42);
  // Only a still holds the object, because b was overwritten with a number; clearing a drops the
  // count from 1 to 0 and destroys it.
  VariantClear(&a);
  EXPECT_TRUE(destroyed);
}

TEST(Variant, UnknownTypeIsRefused) {
  VARIANT v;
  VariantInit(&v);
  v.vt = 0x4000;  // VT_BYREF is not supported
  VARIANT dst;
  VariantInit(&dst);
  EXPECT_EQ(VariantCopy(&dst, &v), DISP_E_BADVARTYPE);
  EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
  EXPECT_EQ(dst.vt, VT_EMPTY);
}

}  // namespace
