// OrderedChunkPipeline: runs the work on the chunks of a list on several
// threads and hands the results back in list order, on the calling thread.
//
//   OrderedChunkPipeline<Result> pipeline(workers);
//   pipeline.Run(read, work, deliver);
//
// A chunk is a LineChunk (lines of a file) unless the second template
// argument names another default-constructible type, such as a range of
// records.
//
// - read(Chunk&) -> bool fills the next chunk; it is called in turn, one
//   call at a time, in chunk order, on whichever worker is free; false ends
//   the chunks.
// - work(unsigned worker, const Chunk&, Result&) runs on worker thread
//   `worker` (0 to workers - 1) and may run for several chunks at once on
//   different workers; it must touch only its own Result, its worker's state
//   and shared read-only data.
// - deliver(const Chunk&, Result&) -> bool runs on the calling thread for
//   every chunk in order; false stops the run: no further chunk is read or
//   delivered, and the chunks in progress are finished and dropped. So a stop
//   asked for during a deliver ends the run within the chunks in flight.
//
// At most 2 x workers + 1 chunks are in flight (or as many as the
// constructor is given); their chunks and results are
// reused slot by slot, so a run allocates nothing per chunk once the buffers
// have grown. With a single worker, or when no thread can be started, the
// calling thread reads, works and delivers each chunk in turn itself.
//
// Run returns when every worker has ended. It returns false when memory ran
// out (std::bad_alloc) in a read, a work or a deliver, on whichever thread:
// the run then ends as after a false deliver, and the caller must give up
// what it was building. No exception leaves a worker thread. Not reentrant;
// one object per run.
#ifndef PLK_LISTS_ORDERED_CHUNK_PIPELINE_H_
#define PLK_LISTS_ORDERED_CHUNK_PIPELINE_H_

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "lists/line_chunk_source.h"

namespace plk {

template <typename Result, typename Chunk = LineChunk>
class OrderedChunkPipeline {
 public:
  // `in_flight`: the most chunks read and not yet delivered (0: 2 x workers
  // + 1; at least workers + 1).
  explicit OrderedChunkPipeline(unsigned workers, unsigned in_flight = 0)
      : workers_(workers == 0 ? 1 : workers),
        in_flight_(in_flight == 0 ? 2 * workers_ + 1 : std::max(in_flight, workers_ + 1)) {}

  template <typename Read, typename Work, typename Deliver>
  [[nodiscard]] bool Run(Read&& read, Work&& work, Deliver&& deliver) {
    if (workers_ > 1) {
      std::vector<std::thread> threads;
      try {
        slots_.resize(in_flight_);
        threads.reserve(workers_);
      } catch (const std::bad_alloc&) {
        return false;
      }
      for (unsigned w = 0; w < workers_; ++w) {
        try {
          threads.emplace_back([this, w, &read, &work] { WorkerLoop(w, read, work); });
        } catch (const std::system_error&) {
          break;  // go on with the threads there are
        } catch (const std::bad_alloc&) {
          break;
        }
      }
      if (!threads.empty()) {
        DeliverLoop(deliver);
        for (std::thread& t : threads) t.join();
        return !out_of_memory_;
      }
    }
    // One thread: read, work and deliver each chunk in turn.
    try {
      slots_.resize(1);
      Slot& slot = slots_[0];
      while (read(slot.chunk)) {
        work(0u, slot.chunk, slot.result);
        if (!deliver(slot.chunk, slot.result)) break;
      }
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

 private:
  struct Slot {
    Chunk chunk;
    Result result;
    std::uint64_t index = 0;
    bool done = false;
  };

  template <typename Read, typename Work>
  void WorkerLoop(unsigned worker, Read& read, Work& work) {
    for (;;) {
      Slot* slot = nullptr;
      {
        // Reading is sequential: one reader at a time, in chunk order.
        std::lock_guard<std::mutex> reading(read_mutex_);
        std::uint64_t index;
        {
          std::unique_lock<std::mutex> lock(mutex_);
          space_.wait(lock, [this] {
            return cancelled_ || ended_ || next_read_ - next_deliver_ < slots_.size();
          });
          if (cancelled_ || ended_) return;
          index = next_read_;
          slot = &slots_[index % slots_.size()];
        }
        bool got = false;
        try {
          got = read(slot->chunk);
        } catch (const std::bad_alloc&) {
          Fail();
          return;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (!got) {
          ended_ = true;
          end_index_ = index;
          done_.notify_all();
          space_.notify_all();
          return;
        }
        slot->index = index;
        ++next_read_;
      }
      try {
        work(worker, slot->chunk, slot->result);
      } catch (const std::bad_alloc&) {
        Fail();
        return;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      slot->done = true;
      done_.notify_all();
    }
  }

  template <typename Deliver>
  void DeliverLoop(Deliver& deliver) {
    for (std::uint64_t index = 0;; ++index) {
      Slot& slot = slots_[index % slots_.size()];
      {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] {
          return out_of_memory_ || (slot.done && slot.index == index) ||
                 (ended_ && index >= end_index_);
        });
        if (out_of_memory_) return;
        if (!(slot.done && slot.index == index)) return;  // no more chunks
      }
      bool go_on = false;
      try {
        go_on = deliver(slot.chunk, slot.result);
      } catch (const std::bad_alloc&) {
        Fail();
        return;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      slot.done = false;
      ++next_deliver_;
      if (!go_on) cancelled_ = true;
      space_.notify_all();
      if (!go_on) return;
    }
  }

  // Memory ran out somewhere: every thread leaves the run as soon as it
  // looks.
  void Fail() {
    std::lock_guard<std::mutex> lock(mutex_);
    out_of_memory_ = true;
    cancelled_ = true;
    space_.notify_all();
    done_.notify_all();
  }

  unsigned workers_;
  unsigned in_flight_;
  std::vector<Slot> slots_;
  std::mutex read_mutex_;
  std::mutex mutex_;
  std::condition_variable space_;
  std::condition_variable done_;
  std::uint64_t next_read_ = 0;
  std::uint64_t next_deliver_ = 0;
  std::uint64_t end_index_ = 0;
  bool ended_ = false;
  bool cancelled_ = false;
  bool out_of_memory_ = false;
};

}  // namespace plk

#endif  // PLK_LISTS_ORDERED_CHUNK_PIPELINE_H_
