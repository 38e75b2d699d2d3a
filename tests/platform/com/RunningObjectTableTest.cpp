/*
 * Tests the running object table, file monikers and the global interface table, using
 * CountedObject, whose destroyed flag shows when a table lets its reference go. Monikers match by
 * display name, and case matters. A registration holds a reference until Revoke. A second
 * registration under the same name is reported, while the first keeps answering. Both tables are
 * reached from other threads, and some refused calls reset their out values.
 */
#include <gtest/gtest.h>

#include <thread>

#include "CountedObject.h"
#include "platform/com/Com.h"

namespace {

// Uses a non-fatal check, so a failure is reported by the calling test, and an empty pointer is
// still returned.
CComPtr<IMoniker> Moniker(const wchar_t* name) {
  CComPtr<IMoniker> moniker;
  EXPECT_EQ(CreateFileMoniker(name, &moniker), S_OK);
  return moniker;
}

// Fetches the table anew on each call; IsOneTableForAllThreads relies on separate fetches finding
// the same registrations.
CComPtr<IRunningObjectTable> Table() {
  CComPtr<IRunningObjectTable> rot;
  EXPECT_EQ(GetRunningObjectTable(0, &rot), S_OK);
  return rot;
}

TEST(FileMoniker, DisplayNameIsThePathAndEqualityFollowsIt) {
  CComPtr<IMoniker> a = Moniker(L"KVRuntimeLogger");
  LPOLESTR name = nullptr;
  ASSERT_EQ(a->GetDisplayName(&name), S_OK);
  EXPECT_STREQ(name, L"KVRuntimeLogger");
  CoTaskMemFree(name);
  EXPECT_EQ(a->IsEqual(Moniker(L"KVRuntimeLogger")), S_OK);
  // Comparison is case-sensitive: a name that differs only in case gives S_FALSE, not an error.
  EXPECT_EQ(a->IsEqual(Moniker(L"kvruntimelogger")), S_FALSE);
  // Set to a non-null value, so the check below proves the refused call clears it.
  IMoniker* none = reinterpret_cast<IMoniker*>(1);
  EXPECT_EQ(CreateFileMoniker(nullptr, &none), E_INVALIDARG);
  EXPECT_EQ(none, nullptr);
}

TEST(RunningObjectTable, RegisterGetRevokeByDisplayName) {
  bool destroyed = false;
  auto* object = new CountedObject(&destroyed);
  CComPtr<IRunningObjectTable> rot = Table();
  DWORD cookie = 0;
  ASSERT_EQ(rot->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, object, Moniker(L"Rot.Test.A"), &cookie), S_OK);
  EXPECT_NE(cookie, 0u);
  object->Release();
  EXPECT_FALSE(destroyed) << "the table holds a reference";

  // A different moniker object with the same name finds it.
  EXPECT_EQ(rot->IsRunning(Moniker(L"Rot.Test.A")), S_OK);
  EXPECT_EQ(rot->IsRunning(Moniker(L"Rot.Test.B")), S_FALSE);
  CComPtr<IUnknown> found;
  ASSERT_EQ(rot->GetObject(Moniker(L"Rot.Test.A"), &found), S_OK);
  EXPECT_EQ(found.Get(), static_cast<IUnknown*>(object));
  found.Release();

  EXPECT_EQ(rot->Revoke(cookie), S_OK);
  // Revoke drops the table's last reference, so the object is destroyed at once.
  EXPECT_TRUE(destroyed);
  // A cookie is valid only once.
  EXPECT_EQ(rot->Revoke(cookie), E_INVALIDARG);
  IUnknown* none = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(rot->GetObject(Moniker(L"Rot.Test.A"), &none), MK_E_UNAVAILABLE);
  EXPECT_EQ(none, nullptr);
}

TEST(RunningObjectTable, SecondRegistrationOfANameIsReportedAndEarliestWins) {
  CComPtr<IRunningObjectTable> rot = Table();
  CComPtr<IUnknown> first(new CountedObject()), second(new CountedObject());
  first->Release();  // the holders keep one reference each
  second->Release();
  DWORD c1 = 0, c2 = 0;
  ASSERT_EQ(rot->Register(0, first, Moniker(L"Rot.Test.Twice"), &c1), S_OK);
  // The second registration still succeeds, with a distinct cookie, but returns a success code
  // other than S_OK.
  ASSERT_EQ(rot->Register(0, second, Moniker(L"Rot.Test.Twice"), &c2), MK_S_MONIKERALREADYREGISTERED);
  EXPECT_NE(c1, c2);
  CComPtr<IUnknown> found;
  ASSERT_EQ(rot->GetObject(Moniker(L"Rot.Test.Twice"), &found), S_OK);
  EXPECT_EQ(found.Get(), first.Get());
  found.Release();
  // Once the earliest entry is revoked, the name resolves to the remaining one.
  EXPECT_EQ(rot->Revoke(c1), S_OK);
  ASSERT_EQ(rot->GetObject(Moniker(L"Rot.Test.Twice"), &found), S_OK);
  EXPECT_EQ(found.Get(), second.Get());
  EXPECT_EQ(rot->Revoke(c2), S_OK);
}

TEST(RunningObjectTable, IsOneTableForAllThreads) {
  CComPtr<IUnknown> object(new CountedObject());
  object->Release();
  DWORD cookie = 0;
  ASSERT_EQ(Table()->Register(0, object, Moniker(L"Rot.Test.Threads"), &cookie), S_OK);
  HRESULT seen = E_FAIL;
  // The lookup runs on another thread, which must see the registration made on this one.
  std::thread([&] { seen = Table()->IsRunning(Moniker(L"Rot.Test.Threads")); }).join();
  EXPECT_EQ(seen, S_OK);
  EXPECT_EQ(Table()->Revoke(cookie), S_OK);
}

TEST(RunningObjectTable, RefusesMissingArguments) {
  CComPtr<IRunningObjectTable> rot = Table();
  // Preset to a non-zero value, so the test sees the refused Register reset it to 0.
  DWORD cookie = 7;
  EXPECT_EQ(rot->Register(0, nullptr, Moniker(L"x"), &cookie), E_INVALIDARG);
  EXPECT_EQ(cookie, 0u);
  CComPtr<IUnknown> object(new CountedObject());
  object->Release();
  EXPECT_EQ(rot->Register(0, object, nullptr, &cookie), E_INVALIDARG);
  EXPECT_EQ(rot->Register(0, object, Moniker(L""), &cookie), E_INVALIDARG);
  // 1 is refused as the reserved argument, which the other calls pass as 0.
  EXPECT_EQ(GetRunningObjectTable(1, &rot), E_INVALIDARG);
}

TEST(GlobalInterfaceTable, ServesAnyThreadUntilRevoked) {
  CComPtr<IGlobalInterfaceTable> git;
  ASSERT_EQ(git.CoCreateInstance(CLSID_StdGlobalInterfaceTable), S_OK);
  bool destroyed = false;
  auto* object = new CountedObject(&destroyed);
  DWORD cookie = 0;
  ASSERT_EQ(git->RegisterInterfaceInGlobal(object, IID_IUnknown, &cookie), S_OK);
  object->Release();
  IUnknown* fetched = nullptr;
  // The fetch runs on a new thread, showing that a cookie works from threads other than the one
  // that registered it.
  std::thread([&] { git->GetInterfaceFromGlobal(cookie, IID_IUnknown, reinterpret_cast<void**>(&fetched)); })
      .join();
  EXPECT_EQ(fetched, static_cast<IUnknown*>(object));
  // Fetching added a reference, dropped here so that only the table's reference remains.
  fetched->Release();
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(git->RevokeInterfaceFromGlobal(cookie), S_OK);
  EXPECT_TRUE(destroyed);
  // A revoked cookie fails and clears the out pointer.
  EXPECT_EQ(git->GetInterfaceFromGlobal(cookie, IID_IUnknown, reinterpret_cast<void**>(&fetched)), E_INVALIDARG);
  EXPECT_EQ(fetched, nullptr);
}

}  // namespace
