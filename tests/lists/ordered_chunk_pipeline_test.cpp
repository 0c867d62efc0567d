#include "lists/ordered_chunk_pipeline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace plk {
namespace {

struct Doubled {
  std::string text;
};

// Chunks numbered 0 to count - 1; their text is the number.
struct NumberedChunks {
  int count;
  int next = 0;
  bool operator()(LineChunk& chunk) {
    if (next == count) return false;
    chunk.begin = next;
    chunk.bytes = std::to_string(next++);
    return true;
  }
};

// Work that takes longer for some chunks than for others, so that later
// chunks finish first.
void SlowWork(unsigned, const LineChunk& chunk, Doubled& result) {
  if (chunk.begin % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
  result.text = chunk.bytes + chunk.bytes;
}

TEST(OrderedChunkPipeline, DeliversEveryChunkInOrderForAnyWorkerCount) {
  for (unsigned workers : {1u, 2u, 3u, 8u}) {
    SCOPED_TRACE(workers);
    NumberedChunks read{200};
    std::vector<std::string> delivered;
    OrderedChunkPipeline<Doubled> pipeline(workers);
    EXPECT_TRUE(pipeline.Run(read, SlowWork, [&](const LineChunk& chunk, Doubled& result) {
      EXPECT_EQ(chunk.begin, static_cast<std::int64_t>(delivered.size()));
      delivered.push_back(result.text);
      return true;
    }));
    ASSERT_EQ(delivered.size(), 200u);
    for (int i = 0; i < 200; ++i) {
      EXPECT_EQ(delivered[i], std::to_string(i) + std::to_string(i));
    }
  }
}

// A stop (deliver returns false) ends the run: nothing more is delivered, and
// the reading stops within the chunks in flight.
TEST(OrderedChunkPipeline, StopEndsTheRunWithinTheChunksInFlight) {
  for (unsigned workers : {1u, 2u, 4u}) {
    SCOPED_TRACE(workers);
    NumberedChunks read{100000};
    int delivered = 0;
    OrderedChunkPipeline<Doubled> pipeline(workers);
    EXPECT_TRUE(
        pipeline.Run(read, SlowWork, [&](const LineChunk&, Doubled&) { return ++delivered < 5; }));
    EXPECT_EQ(delivered, 5);
    EXPECT_LE(read.next, 5 + static_cast<int>(2 * workers + 1) + 1);
  }
}

TEST(OrderedChunkPipeline, NoChunksDeliversNothing) {
  for (unsigned workers : {1u, 3u}) {
    NumberedChunks read{0};
    int delivered = 0;
    OrderedChunkPipeline<Doubled> pipeline(workers);
    EXPECT_TRUE(
        pipeline.Run(read, SlowWork, [&](const LineChunk&, Doubled&) { return ++delivered > 0; }));
    EXPECT_EQ(delivered, 0);
  }
}

// Memory running out in a read, a work (on a worker thread) or a deliver (on
// the calling thread) ends the run with false instead of terminating the
// program: only chunks before the failed one are delivered, in order, and the
// reading stops within the chunks in flight.
TEST(OrderedChunkPipeline, RunOutOfMemoryEndsTheRunWithFalse) {
  enum class Where { kRead, kWork, kDeliver };
  constexpr int kFailing = 37;
  for (const Where where : {Where::kRead, Where::kWork, Where::kDeliver}) {
    for (unsigned workers : {1u, 2u, 4u}) {
      SCOPED_TRACE(testing::Message()
                   << "where " << static_cast<int>(where) << ", " << workers << " workers");
      NumberedChunks numbered{100000};
      auto read = [&](LineChunk& chunk) {
        if (where == Where::kRead && numbered.next == kFailing) throw std::bad_alloc();
        return numbered(chunk);
      };
      auto work = [&](unsigned worker, const LineChunk& chunk, Doubled& result) {
        if (where == Where::kWork && chunk.begin == kFailing) throw std::bad_alloc();
        SlowWork(worker, chunk, result);
      };
      std::vector<std::int64_t> delivered;
      OrderedChunkPipeline<Doubled> pipeline(workers);
      const bool complete = pipeline.Run(read, work, [&](const LineChunk& chunk, Doubled&) {
        if (where == Where::kDeliver && chunk.begin == kFailing) throw std::bad_alloc();
        delivered.push_back(chunk.begin);
        return true;
      });
      EXPECT_FALSE(complete);
      // On workers, a failure may end the run before the chunks ahead of the
      // failed one are delivered; on one thread, and for a failed deliver,
      // every one of them is.
      ASSERT_LE(delivered.size(), static_cast<std::size_t>(kFailing));
      if (workers == 1 || where == Where::kDeliver) {
        EXPECT_EQ(delivered.size(), static_cast<std::size_t>(kFailing));
      }
      for (std::size_t i = 0; i < delivered.size(); ++i) {
        EXPECT_EQ(delivered[i], static_cast<std::int64_t>(i));
      }
      EXPECT_LE(numbered.next, kFailing + static_cast<int>(2 * workers + 1) + 1);
    }
  }
}

}  // namespace
}  // namespace plk
