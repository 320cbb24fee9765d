/*
 * Checks in which order a worker pool runs its tasks, which tasks can still be withdrawn, and what
 * waiting for the pool or destroying it guarantees. The order tests occupy the only worker with a
 * gate task, queue and rearrange named tasks behind it, then open the gate and compare the names
 * in the order they ran. The tests of many workers and of destruction use the pool directly and
 * share atomics with its threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "model/kovra_worker_pool.h"

namespace kovra {
namespace {

// A pool of one worker held busy by a first task until Release, so that the
// order the others run in is the pool's choice alone.
struct TGatedPool {
  TWorkerPool pool{1};
  std::mutex mutex;
  std::condition_variable released;
  bool open = false;
  bool gate_running = false;
  std::vector<std::string> ran;

  TGatedPool() {
    pool.Add(1000, [this] {
      // The wait gives up the mutex while the worker sleeps, which lets WaitForGate and Release
      // take it. Both directions share one condition variable, so each side waits on its own flag
      // and ignores a wake-up meant for the other.
      std::unique_lock lock(mutex);
      gate_running = true;
      released.notify_all();
      released.wait(lock, [this] { return open; });
    });
  }
  void WaitForGate() {
    std::unique_lock lock(mutex);
    released.wait(lock, [this] { return gate_running; });
  }
  void Add(TWorkerPool::TKey key, const std::string& name) {
    pool.Add(key, [this, name] {
      const std::lock_guard lock(mutex);
      ran.push_back(name);
    });
  }
  std::vector<std::string> Release() {
    {
      // The flag changes under the mutex so that the gate cannot test it, miss the notification
      // and then sleep. The lock ends before WaitIdle because the gate and the named tasks need
      // this mutex to finish.
      const std::lock_guard lock(mutex);
      open = true;
    }
    released.notify_all();
    pool.WaitIdle();
    return ran;
  }
};

TEST(WorkerPool, RunsInAddedOrderWithTheKeysPutFirstBeforeAll) {
  struct TCase {
    const char* name;
    std::vector<TWorkerPool::TKey> first;
    std::vector<TWorkerPool::TKey> forgotten;
    std::vector<std::string> expected;
  };
  const std::vector<TCase> cases = {
      {"grid order", {}, {}, {"a", "b", "c", "d", "e"}},
      {"in view first, in their order", {4, 2}, {}, {"d", "b", "a", "c", "e"}},
      {"unknown keys passed over", {99, 3}, {}, {"c", "a", "b", "d", "e"}},
      {"forgotten tasks never run", {2}, {2, 5}, {"a", "c", "d"}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.name);
    TGatedPool gated;
    const char* names[] = {"a", "b", "c", "d", "e"};
    for (TWorkerPool::TKey key = 1; key <= 5; ++key)
      gated.Add(key, names[key - 1]);
    // With {4, 2} first, d and b lead and a, c, e follow as added. With {2} first but 2 and 5
    // forgotten, being put first does not keep b, which leaves a, c, d.
    gated.pool.PutFirst(test.first);
    for (const TWorkerPool::TKey key : test.forgotten)
      EXPECT_TRUE(gated.pool.Forget(key));
    EXPECT_EQ(gated.Release(), test.expected);
    EXPECT_EQ(gated.pool.Unfinished(), 0u);
  }
}

TEST(WorkerPool, PuttingFirstAgainReplacesTheOrderBefore) {
  TGatedPool gated;
  for (TWorkerPool::TKey key = 1; key <= 4; ++key)
    gated.Add(key, std::to_string(key));
  gated.pool.PutFirst({4, 3});
  // The view scrolled on before anything ran.
  gated.pool.PutFirst({2});
  // Keys 4 and 3 fall back to their added places, so the order is not 2, 4, 3, 1.
  EXPECT_EQ(gated.Release(), (std::vector<std::string>{"2", "1", "3", "4"}));
}

TEST(WorkerPool, TasksAddedFirstRunBeforeAllOthersLatestFirst) {
  TGatedPool gated;
  for (TWorkerPool::TKey key = 1; key <= 3; ++key)
    gated.Add(key, std::to_string(key));
  gated.pool.PutFirst({3});
  gated.pool.AddFirst(10, [&gated] { gated.ran.push_back("store 10"); });
  gated.pool.AddFirst(11, [&gated] { gated.ran.push_back("store 11"); });
  EXPECT_EQ(gated.Release(), (std::vector<std::string>{"store 11", "store 10", "3", "1", "2"}));
}

TEST(WorkerPool, AddingUnderAWaitingKeyReplacesItsTask) {
  TGatedPool gated;
  gated.Add(1, "old");
  gated.Add(2, "other");
  gated.Add(1, "new");
  // The replacement does not inherit the old task's place: key 1 now runs after key 2.
  EXPECT_EQ(gated.Release(), (std::vector<std::string>{"other", "new"}));
}

TEST(WorkerPool, ForgettingARunningTaskTellsItCannot) {
  TGatedPool gated;
  gated.Add(1, "waiting");
  // Without this the gate task might still be waiting, and then it could be forgotten like key 1.
  // Unfinished counts the running gate as well as the waiting task, hence 2.
  gated.WaitForGate();
  EXPECT_FALSE(gated.pool.Forget(1000));
  EXPECT_EQ(gated.pool.Unfinished(), 2u);
  EXPECT_TRUE(gated.pool.Forget(1));
  EXPECT_TRUE(gated.Release().empty());
}

TEST(WorkerPool, EveryTaskRunsOnceOnManyWorkers) {
  // Outlives the pool, whose tasks hold a reference to it.
  std::atomic<int> runs[200] = {};
  {
    TWorkerPool pool(4);
    EXPECT_EQ(pool.Workers(), 4u);
    for (int i = 0; i < 200; ++i)
      pool.Add(static_cast<TWorkerPool::TKey>(i), [&runs, i] { ++runs[i]; });
    pool.WaitIdle();
  }
  for (int i = 0; i < 200; ++i)
    EXPECT_EQ(runs[i].load(), 1) << i;
}

TEST(WorkerPool, GoingWaitsForTheRunningTask) {
  std::atomic<bool> started{false};
  std::atomic<bool> release{false};
  std::atomic<bool> finished{false};
  auto pool = std::make_unique<TWorkerPool>(1);
  pool->Add(1, [&] {
    started = true;
    while (!release)
      std::this_thread::yield();
    finished = true;
  });
  // The task must be running, not merely queued, when the pool is destroyed.
  while (!started)
    std::this_thread::yield();
  // Opened only after the pool has begun to go: whenever that is, the
  // pool's end must come after the task's.
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    release = true;
  });
  pool.reset();
  EXPECT_TRUE(finished.load());
  releaser.join();
}

TEST(WorkerPool, CoreCountIsAtLeastOne) {
  EXPECT_GE(CoreCount(), 1u);
}

}  // namespace
}  // namespace kovra
