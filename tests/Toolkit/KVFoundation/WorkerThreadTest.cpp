/*
 * Tests a worker thread that runs one IThreadRunnable at a time. It can be started only when no
 * thread is attached, and waited for with a timeout in milliseconds or kInfinite. After a wait it
 * reports the runnable's exit code, and a successful wait frees it for another start. Thread names
 * are cut to fit the system limit without splitting a UTF-8 character. A shared owner passed to
 * Start keeps the runnable alive after the starter lets go. The COM adapter tests check that the
 * target member function runs inside the requested apartment, or is skipped with the apartment's
 * error as the exit code.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "Toolkit/KVFoundation/ComThreadRunnableAdapter.h"
#include "Toolkit/KVFoundation/WorkerThread.h"
#include "platform/com/WinError.h"

namespace {

// Counts its runs, keeps the name of the thread it ran on, and runs until
// released.
class CGate : public IThreadRunnable {
 public:
  // Records the thread name and the run count, polls every millisecond until Open, then returns 42
  // as the exit code.
  DWORD Run() override {
    char szName[16] = {};
    // Sixteen bytes hold the 15-byte system name limit plus the terminator.
    pthread_getname_np(pthread_self(), szName, sizeof szName);
    m_strName = szName;
    ++m_nRuns;
    while (!m_bOpen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 42;
  }
  void Open() { m_bOpen = true; }
  std::atomic<int> m_nRuns{0};
  std::atomic<bool> m_bOpen{false};
  std::string m_strName;
};

TEST(WorkerThreadTest, StartsOnceRunsAndIsFreeAgainAfterAWait) {
  CGate gate;
  CWorkerThread thread(&gate, "Thumbnail extract shell thread");
  // Wait before any Start fails but leaves LastError at 0.
  EXPECT_FALSE(thread.Wait(CWorkerThread::kInfinite)) << "nothing started yet";
  EXPECT_EQ(thread.LastError(), 0u);

  ASSERT_TRUE(thread.Start());
  EXPECT_FALSE(thread.Start()) << "a thread is attached";
  EXPECT_FALSE(thread.Wait(0));
  // A zero timeout on a running thread fails with ETIMEDOUT as the last error.
  EXPECT_EQ(thread.LastError(), static_cast<DWORD>(ETIMEDOUT));
  EXPECT_TRUE(thread.IsAttached());

  gate.Open();
  ASSERT_TRUE(thread.Wait(CWorkerThread::kInfinite));
  EXPECT_EQ(thread.ExitCode(), 42u);
  EXPECT_EQ(gate.m_nRuns, 1);
  // "Thumbnail extract shell thread" keeps only its first 15 bytes.
  EXPECT_EQ(gate.m_strName, "Thumbnail extra") << "cut to the 15 bytes the system takes";

  // The gate is still open, so the second run returns at once.
  ASSERT_TRUE(thread.Start()) << "free for another start";
  EXPECT_TRUE(thread.Wait(5000));
  EXPECT_EQ(gate.m_nRuns, 2);
}

TEST(WorkerThreadTest, AnUnnamedThreadKeepsTheProcesssName) {
  char szProcess[16] = {};
  pthread_getname_np(pthread_self(), szProcess, sizeof szProcess);
  CGate gate;
  gate.Open();
  CWorkerThread thread(&gate, nullptr);
  ASSERT_TRUE(thread.Start());
  ASSERT_TRUE(thread.Wait(CWorkerThread::kInfinite));
  EXPECT_EQ(gate.m_strName, szProcess);
}

TEST(WorkerThreadTest, NamesAreCutBetweenCharacters) {
  const struct {
    const char* pszName;
    const char* pszCut;
  } cases[] = {{"short", "short"}, {"exactly 15 byte", "exactly 15 byte"}, {"fifteen bytes..x", "fifteen bytes.."},
               {"fourteen bytes\xC3\xA9", "fourteen bytes"},  // é would straddle the limit
               {"", ""}};
  // "fourteen bytes" plus the two-byte é would be 16 bytes; keeping one byte of é would split it,
  // so the cut falls at 14.
  for (const auto& c : cases) {
    // One byte more than the limit, for the terminator.
    char szOut[CWorkerThread::kMaxNameBytes + 1];
    CWorkerThread::CutName(c.pszName, szOut);
    EXPECT_STREQ(szOut, c.pszCut);
  }
}

// The runnable lives in an object that the thread keeps alive: the starter
// may drop both the thread object and its own reference while it runs.
TEST(WorkerThreadTest, AThreadOutlivingItsStarterKeepsItsRunnableAlive) {
  struct SWork {
    CGate gate;
    std::atomic<bool>* pbGone;
    ~SWork() { *pbGone = true; }
  };
  // Static, so the flag outlives the test's locals while the abandoned thread still runs.
  static std::atomic<bool> bGone{false};
  auto pWork = std::make_shared<SWork>();
  pWork->pbGone = &bGone;
  CGate* pGate = &pWork->gate;
  {
    CWorkerThread thread(pGate, "abandoned");
    // Passing the shared pointer gives the thread its own reference to the object holding the
    // runnable.
    ASSERT_TRUE(thread.Start(pWork));
    EXPECT_FALSE(thread.Wait(0));
  }
  // Drops the test's last outside reference; the thread's copy now keeps SWork alive.
  pWork.reset();
  EXPECT_FALSE(bGone) << "the running thread holds it";
  // Lets Run return; the thread then drops its reference, the destructor sets bGone, and the loop
  // below ends.
  pGate->Open();
  while (!bGone) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The adapter's target: records the apartment it was called in.
class CTarget {
 public:
  DWORD Work() {
    bCalled = true;
    // Probes the apartment: asking for multithreaded fails with RPC_E_CHANGED_MODE if the thread
    // is already single-threaded. A successful probe is undone at once.
    hrMultiThreaded = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (SUCCEEDED(hrMultiThreaded)) CoUninitialize();
    return 7;
  }
  bool bCalled = false;
  HRESULT hrMultiThreaded = S_OK;
};

// A thread that entered another apartment model before the adapter runs.
class CInMultiThreaded : public IThreadRunnable {
 public:
  explicit CInMultiThreaded(IThreadRunnable& inner) : m_inner(inner) {}
  DWORD Run() override {
    // Entering the multithreaded model first makes the adapter's single-threaded request fail.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const DWORD dw = m_inner.Run();
    CoUninitialize();
    return dw;
  }
  IThreadRunnable& m_inner;
};

TEST(ComThreadRunnableAdapterTest, RunsTheTargetInsideItsApartment) {
  CTarget target;
  CComThreadRunnableAdapter<CTarget> adapter(&target, &CTarget::Work, COINIT_APARTMENTTHREADED);
  CWorkerThread thread(&adapter, "adapter");
  ASSERT_TRUE(thread.Start());
  ASSERT_TRUE(thread.Wait(CWorkerThread::kInfinite));
  EXPECT_TRUE(target.bCalled);
  EXPECT_EQ(thread.ExitCode(), 7u);
  EXPECT_EQ(target.hrMultiThreaded, RPC_E_CHANGED_MODE) << "the thread was in a single-threaded apartment";
}

TEST(ComThreadRunnableAdapterTest, AnApartmentThatCannotBeEnteredEndsTheThreadWithItsCode) {
  CTarget target;
  CComThreadRunnableAdapter<CTarget> adapter(&target, &CTarget::Work, COINIT_APARTMENTTHREADED);
  CInMultiThreaded runnable(adapter);
  CWorkerThread thread(&runnable, nullptr);
  ASSERT_TRUE(thread.Start());
  ASSERT_TRUE(thread.Wait(CWorkerThread::kInfinite));
  // The failed apartment's HRESULT becomes the thread's exit code, and the target is never called.
  EXPECT_EQ(thread.ExitCode(), static_cast<DWORD>(RPC_E_CHANGED_MODE));
  EXPECT_FALSE(target.bCalled);
}

}  // namespace
