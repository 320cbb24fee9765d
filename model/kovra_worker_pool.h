// A pool of worker threads, one per core unless told otherwise, that runs
// tasks in an order its owner steers while they wait: the tasks the owner
// puts first (the photos in view), in that order, then every other task in
// the order it was added (the grid's order). It makes the thumbnails of
// photos that have none and stores them into their files, for the window and
// for kovra-cli.
//
// A task owns copies of everything it uses and touches nothing its owner
// works on meanwhile; it reports back by whatever means it captured (the
// window posts its result to its own thread). The pool never looks inside.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace kovra {

// How many cores this process may run on (at least 1): a pool of that many
// workers keeps every one of them busy.
unsigned CoreCount();

// How the workers share the processor with the rest of the process.
enum class TWorkerPriority {
  Normal,
  // Below the process's other threads (a higher nice value), so that a
  // window's thread that wakes up to paint or take a key runs at once, and
  // the workers take what time is left.
  Background,
};

class TWorkerPool {
 public:
  // What the owner calls a task by, to forget it or to put it first.
  using TKey = std::uint64_t;
  // A task must not throw: whatever can fail inside it is its own to report.
  using TTask = std::function<void()>;

  // Starts workers threads (at least one).
  explicit TWorkerPool(unsigned workers = CoreCount(),
                       TWorkerPriority priority = TWorkerPriority::Normal);
  // Drops the tasks still waiting and waits for the running ones to end.
  ~TWorkerPool();
  TWorkerPool(const TWorkerPool&) = delete;
  TWorkerPool& operator=(const TWorkerPool&) = delete;

  unsigned Workers() const { return static_cast<unsigned>(threads_.size()); }

  // Queues the task behind every waiting one. A task already waiting under
  // the same key is dropped for it.
  void Add(TKey key, TTask task);
  // Queues the task before every waiting one, those put first too: work
  // that someone waits for (a store a save must not meet). Replaces a task
  // waiting under the same key.
  void AddFirst(TKey key, TTask task);
  // Drops the waiting task of key. Returns false when none waits: it runs
  // already, has run, or was never added.
  bool Forget(TKey key);
  // The waiting tasks of these keys run before all others, in this order;
  // keys without a waiting task are passed over. Replaces the keys of the
  // call before.
  void PutFirst(std::vector<TKey> keys);

  // Tasks waiting or running.
  std::size_t Unfinished() const;
  // Blocks until no task waits or runs (tasks added meanwhile count too).
  void WaitIdle();

 private:
  struct TWaiting {
    TKey key;
    TTask task;
  };

  void Queue(TKey key, TTask task, std::uint64_t place);
  void Work(TWorkerPriority priority);
  // Takes the next task to run; the lock is held.
  TTask TakeNext();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  // Waiting tasks by the order they were added in.
  std::map<std::uint64_t, TWaiting> waiting_;
  // The place in waiting_ of each key's task.
  std::unordered_map<TKey, std::uint64_t> place_of_;
  // Places below kBackPlaces are given out downwards by AddFirst, the others
  // upwards by Add, so that the map's order is the order of running.
  static constexpr std::uint64_t kBackPlaces = std::uint64_t{1} << 62;
  std::uint64_t next_place_ = kBackPlaces;
  std::uint64_t next_front_place_ = kBackPlaces - 1;
  std::vector<TKey> first_;
  std::size_t first_done_ = 0;
  std::size_t running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace kovra
