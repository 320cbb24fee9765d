#include "model/kovra_worker_pool.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace kovra {

unsigned CoreCount() {
  // The cores the process may use, which a container or taskset can make
  // fewer than the machine has.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0)
      return static_cast<unsigned>(count);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

// Linux gives each thread a nice value of its own; it only ever rises here,
// which needs no privilege. A failure leaves the thread at its old value.
void LowerThisThread() {
  constexpr int kBackgroundNice = 10;
  const int current = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), std::max(current, kBackgroundNice));
}

}  // namespace

TWorkerPool::TWorkerPool(unsigned workers, TWorkerPriority priority) {
  const unsigned count = std::max(1u, workers);
  threads_.reserve(count);
  for (unsigned i = 0; i < count; ++i)
    threads_.emplace_back([this, priority] { Work(priority); });
}

TWorkerPool::~TWorkerPool() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    waiting_.clear();
    place_of_.clear();
  }
  wake_.notify_all();
  for (std::thread& thread : threads_)
    thread.join();
}

void TWorkerPool::Add(TKey key, TTask task) {
  {
    const std::lock_guard lock(mutex_);
    Queue(key, std::move(task), next_place_++);
  }
  wake_.notify_one();
}

void TWorkerPool::AddFirst(TKey key, TTask task) {
  {
    const std::lock_guard lock(mutex_);
    Queue(key, std::move(task), next_front_place_--);
  }
  wake_.notify_one();
}

void TWorkerPool::Queue(TKey key, TTask task, std::uint64_t place) {
  if (const auto found = place_of_.find(key); found != place_of_.end())
    waiting_.erase(found->second);
  waiting_.emplace(place, TWaiting{key, std::move(task)});
  place_of_[key] = place;
}

bool TWorkerPool::Forget(TKey key) {
  {
    const std::lock_guard lock(mutex_);
    const auto found = place_of_.find(key);
    if (found == place_of_.end())
      return false;
    waiting_.erase(found->second);
    place_of_.erase(found);
  }
  // WaitIdle may be waiting for exactly this task.
  idle_.notify_all();
  return true;
}

void TWorkerPool::PutFirst(std::vector<TKey> keys) {
  const std::lock_guard lock(mutex_);
  first_ = std::move(keys);
  first_done_ = 0;
}

std::size_t TWorkerPool::Unfinished() const {
  const std::lock_guard lock(mutex_);
  return waiting_.size() + running_;
}

void TWorkerPool::WaitIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return waiting_.empty() && running_ == 0; });
}

TWorkerPool::TTask TWorkerPool::TakeNext() {
  auto place = waiting_.end();
  // Tasks added first go before the keys put first.
  if (waiting_.begin()->first < kBackPlaces)
    place = waiting_.begin();
  // The keys put first are passed once each: a key whose task ran or was
  // forgotten is not looked up again.
  while (place == waiting_.end() && first_done_ < first_.size()) {
    const auto found = place_of_.find(first_[first_done_++]);
    if (found != place_of_.end())
      place = waiting_.find(found->second);
  }
  if (place == waiting_.end())
    place = waiting_.begin();
  TTask task = std::move(place->second.task);
  place_of_.erase(place->second.key);
  waiting_.erase(place);
  return task;
}

void TWorkerPool::Work(TWorkerPriority priority) {
  if (priority == TWorkerPriority::Background)
    LowerThisThread();
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
    if (stopping_)
      return;
    TTask task = TakeNext();
    ++running_;
    lock.unlock();
    task();
    // The task's copies go before the pool counts it as done, so that an
    // owner that waited for the pool finds nothing of it left.
    task = nullptr;
    lock.lock();
    --running_;
    if (waiting_.empty() && running_ == 0)
      idle_.notify_all();
  }
}

}  // namespace kovra
