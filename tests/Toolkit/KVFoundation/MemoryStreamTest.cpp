/*
 * Tests the in-memory stream from KVFCreateMemoryStream: creation with and without initial data,
 * seeking, growth with zero fill, SetSize, the 4 GiB limit, CopyTo, the fixed answers of the other
 * IStream methods, and its COM identity and module lock. Most tests build a stream from a string
 * through MemoryStream. They then check size, position and content through the shared stream
 * helpers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "StreamTestSupport.h"
#include "Toolkit/KVFoundation/KVFStreams.h"

namespace {

using namespace StreamTest;

// 2^32, the first size the stream refuses to hold.
constexpr ULONGLONG k4GiB = 0x100000000ull;

// Builds a stream holding a copy of the string's bytes; a failed creation is reported by EXPECT_EQ
// without stopping the test.
CComPtr<IStream> MemoryStream(const std::string& strContent) {
  CComPtr<IStream> pStream;
  EXPECT_EQ(KVFCreateMemoryStream(strContent.data(), strContent.size(), &pStream), S_OK);
  return pStream;
}

TEST(MemoryStream, CreatedWithoutDataIsEmptyWhateverItReserves) {
  CComPtr<IStream> pStream;
  // With null data the second argument only reserves space: the stream still reports size 0, no
  // name, and S_FALSE on read.
  ASSERT_EQ(KVFCreateMemoryStream(nullptr, 1000, &pStream), S_OK);
  STATSTG stat{};
  stat.pwcsName = reinterpret_cast<LPOLESTR>(1);
  ASSERT_EQ(pStream->Stat(&stat, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(stat.type, STGTY_STREAM);
  EXPECT_EQ(stat.cbSize.QuadPart, 0u);
  EXPECT_EQ(stat.pwcsName, nullptr) << "a memory stream has no name";
  char buffer[8];
  ULONG cbRead = 99;
  EXPECT_EQ(pStream->Read(buffer, sizeof buffer, &cbRead), S_FALSE);
  EXPECT_EQ(cbRead, 0u);
  // A null STATSTG gives E_POINTER here, where the file stream answers STG_E_INVALIDPOINTER.
  EXPECT_EQ(pStream->Stat(nullptr, 0), E_POINTER);
}

TEST(MemoryStream, CreatedWithDataHoldsACopyAtPositionZero) {
  std::string strData = "0123456789";
  CComPtr<IStream> pStream = MemoryStream(strData);
  strData[0] = 'X';  // the stream holds its own copy
  EXPECT_EQ(Position(pStream), 0u);
  EXPECT_EQ(Size(pStream), 10u);
  char buffer[20] = {};
  ULONG cbRead = 0;
  EXPECT_EQ(pStream->Read(buffer, 20, &cbRead), S_FALSE);
  EXPECT_EQ(std::string(buffer, cbRead), "0123456789");
  EXPECT_EQ(SeekTo(pStream, 0, STREAM_SEEK_SET), S_OK);
  // A read of exactly the 10 remaining bytes returns S_OK, while asking for 20 returned S_FALSE; a
  // null read count is allowed.
  EXPECT_EQ(pStream->Read(buffer, 10, nullptr), S_OK);
}

TEST(MemoryStream, FactoryArgumentErrors) {
  EXPECT_EQ(KVFCreateMemoryStream(nullptr, 0, nullptr), E_POINTER);
  // Data of 4 GiB or more is refused before a byte of it is read.
  char small = 0;
  // The out pointer starts non-null so the test can see the factory clear it on failure.
  IStream* pStream = reinterpret_cast<IStream*>(1);
  EXPECT_EQ(KVFCreateMemoryStream(&small, k4GiB, &pStream), STG_E_MEDIUMFULL);
  EXPECT_EQ(pStream, nullptr);
}

// One seek case: the stream is first placed at llStart, then moved by llMove from dwOrigin.
struct SSeekCase {
  LONGLONG llStart;  // position before the seek, from the start
  LONGLONG llMove;
  DWORD dwOrigin;
  HRESULT hr;
  ULONGLONG ullPosition;  // position afterwards
};

TEST(MemoryStream, SeekOnATenByteStream) {
  // From the current position or the end, a move before zero is STG_E_INVALIDPOINTER and the
  // position stays; seeks past the end are allowed. From the start, -1 becomes the largest
  // position, and origin 3 is invalid.
  const SSeekCase cases[] = {
      {0, -1, STREAM_SEEK_CUR, STG_E_INVALIDPOINTER, 0},
      {4, -4, STREAM_SEEK_CUR, S_OK, 0},
      {4, 3, STREAM_SEEK_CUR, S_OK, 7},
      {0, -10, STREAM_SEEK_END, S_OK, 0},
      {3, -11, STREAM_SEEK_END, STG_E_INVALIDPOINTER, 3},
      {0, 100, STREAM_SEEK_END, S_OK, 110},
      {0, 25, STREAM_SEEK_SET, S_OK, 25},
      {0, -1, STREAM_SEEK_SET, S_OK, ~0ull},  // taken as unsigned
      {5, 1, 3, STG_E_INVALIDFUNCTION, 5},
  };
  for (const SSeekCase& c : cases) {
    CComPtr<IStream> pStream = MemoryStream("0123456789");
    ASSERT_EQ(SeekTo(pStream, c.llStart, STREAM_SEEK_SET), S_OK);
    EXPECT_EQ(SeekTo(pStream, c.llMove, c.dwOrigin), c.hr) << c.llMove << " from " << c.dwOrigin;
    EXPECT_EQ(Position(pStream), c.ullPosition) << c.llMove << " from " << c.dwOrigin;
    // A seek with a null new-position pointer must also succeed.
    EXPECT_EQ(pStream->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, nullptr), S_OK);
  }
}

TEST(MemoryStream, WriteBeyondTheEndFillsTheGapWithZeros) {
  CComPtr<IStream> pStream = MemoryStream("0123456789");
  // Writing 5 bytes at position 110 of the 10-byte stream grows it to 115, and the 100 skipped
  // bytes read back as zeros.
  ASSERT_EQ(SeekTo(pStream, 100, STREAM_SEEK_END), S_OK);
  EXPECT_EQ(WriteText(pStream, "abcde"), S_OK);
  EXPECT_EQ(Size(pStream), 115u);
  EXPECT_EQ(Position(pStream), 115u);
  ASSERT_EQ(SeekTo(pStream, 0, STREAM_SEEK_SET), S_OK);
  EXPECT_EQ(ReadRest(pStream), "0123456789" + std::string(100, '\0') + "abcde");
  // Overwriting inside keeps the size.
  ASSERT_EQ(SeekTo(pStream, 2, STREAM_SEEK_SET), S_OK);
  EXPECT_EQ(WriteText(pStream, "XY"), S_OK);
  EXPECT_EQ(Size(pStream), 115u);
  ASSERT_EQ(SeekTo(pStream, 0, STREAM_SEEK_SET), S_OK);
  EXPECT_EQ(ReadRest(pStream).substr(0, 5), "01XY4");
}

TEST(MemoryStream, ManySmallWritesKeepEveryByte) {
  CComPtr<IStream> pStream;
  ASSERT_EQ(KVFCreateMemoryStream(nullptr, 0, &pStream), S_OK);
  std::string strExpected;
  // Five thousand small writes make the stream grow many times; each piece must survive in order.
  for (int i = 0; i < 5000; ++i) {
    const std::string strPiece = std::to_string(i) + ",";
    ASSERT_EQ(WriteText(pStream, strPiece), S_OK);
    strExpected += strPiece;
  }
  ASSERT_EQ(SeekTo(pStream, 0, STREAM_SEEK_SET), S_OK);
  EXPECT_EQ(ReadRest(pStream), strExpected);
}

TEST(MemoryStream, SetSizeResizesAndKeepsThePosition) {
  CComPtr<IStream> pStream;
  ASSERT_EQ(KVFCreateMemoryStream(nullptr, 0, &pStream), S_OK);
  ASSERT_EQ(pStream->SetSize(ULARGE_INTEGER{{50, 0}}), S_OK);
  EXPECT_EQ(Position(pStream), 0u);
  EXPECT_EQ(ReadRest(pStream), std::string(50, '\0'));

  pStream = MemoryStream("0123456789");
  ASSERT_EQ(SeekTo(pStream, 8, STREAM_SEEK_SET), S_OK);
  // Cutting to 4 while at position 8 leaves the position past the end, so nothing is read; growing
  // back to 6 then adds zeros, not the old bytes "45".
  ASSERT_EQ(pStream->SetSize(ULARGE_INTEGER{{4, 0}}), S_OK);
  EXPECT_EQ(Size(pStream), 4u);
  EXPECT_EQ(Position(pStream), 8u);
  EXPECT_EQ(ReadRest(pStream), "");
  ASSERT_EQ(pStream->SetSize(ULARGE_INTEGER{{6, 0}}), S_OK);
  ASSERT_EQ(SeekTo(pStream, 0, STREAM_SEEK_SET), S_OK);
  EXPECT_EQ(ReadRest(pStream), std::string("0123\0\0", 6)) << "regrown bytes are zero";
}

TEST(MemoryStream, NullBuffersChangeNothing) {
  CComPtr<IStream> pStream = MemoryStream("0123456789");
  ASSERT_EQ(SeekTo(pStream, 4, STREAM_SEEK_SET), S_OK);
  ULONG cb = 77;
  // Null buffers are refused even for zero bytes, and neither the position nor the size changes.
  EXPECT_EQ(pStream->Write(nullptr, 5, &cb), STG_E_INVALIDPOINTER);
  EXPECT_EQ(pStream->Read(nullptr, 5, nullptr), STG_E_INVALIDPOINTER);
  EXPECT_EQ(pStream->Write(nullptr, 0, nullptr), STG_E_INVALIDPOINTER);
  EXPECT_EQ(Position(pStream), 4u);
  EXPECT_EQ(Size(pStream), 10u);
}

TEST(MemoryStream, RefusesToReachFourGiBWithoutTouchingMemory) {
  CComPtr<IStream> pStream = MemoryStream("0123456789");
  ASSERT_EQ(SeekTo(pStream, static_cast<LONGLONG>(k4GiB - 1), STREAM_SEEK_SET), S_OK);
  ULONG cbWritten = 77;
  // A write reaching 2^32 is refused: 1 byte at 2^32 - 1, even 0 bytes at 2^32, and 1 byte at the
  // largest position. SetSize to 2^32 is refused too, and the size and position stay as they were.
  EXPECT_EQ(pStream->Write("x", 1, &cbWritten), STG_E_MEDIUMFULL);
  EXPECT_EQ(cbWritten, 0u);
  ASSERT_EQ(SeekTo(pStream, static_cast<LONGLONG>(k4GiB), STREAM_SEEK_SET), S_OK);
  EXPECT_EQ(pStream->Write("x", 0, nullptr), STG_E_MEDIUMFULL);
  ASSERT_EQ(SeekTo(pStream, -1, STREAM_SEEK_SET), S_OK);  // the largest position
  EXPECT_EQ(pStream->Write("x", 1, nullptr), STG_E_MEDIUMFULL);
  EXPECT_EQ(pStream->SetSize(ULARGE_INTEGER{{0, 1}}), STG_E_MEDIUMFULL);
  EXPECT_EQ(Size(pStream), 10u);
  EXPECT_EQ(Position(pStream), ~0ull);
}

TEST(MemoryStream, CopyToCopiesWhatIsLeftInRounds) {
  std::string strData(40000, '\0');
  for (size_t i = 0; i < strData.size(); ++i) strData[i] = static_cast<char>(i * 7);
  CComPtr<IStream> pSource = MemoryStream(strData);
  CComPtr<IStream> pTarget;
  ASSERT_EQ(KVFCreateMemoryStream(nullptr, 0, &pTarget), S_OK);
  ASSERT_EQ(SeekTo(pSource, 2, STREAM_SEEK_SET), S_OK);
  ULARGE_INTEGER cbRead{}, cbWritten{};
  // A count near 2^48 exceeds what is left, so the copy stops after the 39998 bytes from position
  // 2 to the end.
  ASSERT_EQ(pSource->CopyTo(pTarget, ULARGE_INTEGER{{0xFFFFFFFF, 0xFFFF}}, &cbRead, &cbWritten), S_OK);
  EXPECT_EQ(cbRead.QuadPart, 39998u);
  EXPECT_EQ(cbWritten.QuadPart, 39998u);
  EXPECT_EQ(Position(pSource), 40000u);
  ASSERT_EQ(SeekTo(pTarget, 0, STREAM_SEEK_SET), S_OK);
  EXPECT_EQ(ReadRest(pTarget), strData.substr(2));

  EXPECT_EQ(pSource->CopyTo(nullptr, ULARGE_INTEGER{{1, 0}}, nullptr, nullptr), E_POINTER);
  // At the end nothing is left to copy; past the end the count cannot be had.
  EXPECT_EQ(pSource->CopyTo(pTarget, ULARGE_INTEGER{{5, 0}}, nullptr, nullptr), S_OK);
  // At the end of the data a copy succeeds with nothing to do; ten bytes past the end it fails
  // with E_FAIL.
  ASSERT_EQ(SeekTo(pSource, 10, STREAM_SEEK_END), S_OK);
  EXPECT_EQ(pSource->CopyTo(pTarget, ULARGE_INTEGER{{5, 0}}, nullptr, nullptr), E_FAIL);
}

TEST(MemoryStream, FixedAnswersOfTheOtherOperations) {
  CComPtr<IStream> pStream = MemoryStream("abc");
  const ULARGE_INTEGER zero{};
  // Commit and the region locks succeed here, Revert is not implemented, and Clone refuses and
  // nulls its out pointer.
  EXPECT_EQ(pStream->Commit(0), S_OK);
  EXPECT_EQ(pStream->Revert(), E_NOTIMPL);
  EXPECT_EQ(pStream->LockRegion(zero, zero, 0), S_OK);
  EXPECT_EQ(pStream->UnlockRegion(zero, zero, 0), S_OK);
  IStream* pClone = reinterpret_cast<IStream*>(1);
  EXPECT_EQ(pStream->Clone(&pClone), E_NOTIMPL);
  EXPECT_EQ(pClone, nullptr);
}

TEST(MemoryStream, AnswersItsInterfacesAndHoldsTheModuleForItsLife) {
  // A module object made in the test counts the stream as one lock while it lives.
  CAtlModule module;
  CComPtr<IStream> pStream;
  ASSERT_EQ(KVFCreateMemoryStream(nullptr, 0, &pStream), S_OK);
  EXPECT_EQ(module.GetLockCount(), 1);

  CComPtr<IUnknown> pIdentity;
  ASSERT_EQ(pStream->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pIdentity)), S_OK);
  CComPtr<ISequentialStream> pSequential;
  EXPECT_EQ(pStream.QueryInterface(&pSequential), S_OK);
  CComPtr<IMarshal> pMarshal;
  ASSERT_EQ(pStream.QueryInterface(&pMarshal), S_OK);
  // The aggregated marshaler answers for the stream.
  CComPtr<IUnknown> pMarshalIdentity;
  // The marshaler's IUnknown must be the stream's own identity.
  ASSERT_EQ(pMarshal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pMarshalIdentity)), S_OK);
  EXPECT_EQ(pMarshalIdentity.Get(), pIdentity.Get());
  CComPtr<IClassFactory> pOther;
  EXPECT_EQ(pStream.QueryInterface(&pOther), E_NOINTERFACE);

  // Every interface pointer is released before the count is checked, since any one of them keeps
  // the stream alive.
  pMarshalIdentity.Release();
  pMarshal.Release();
  pSequential.Release();
  pIdentity.Release();
  pStream.Release();
  EXPECT_EQ(module.GetLockCount(), 0);
}

}  // namespace
