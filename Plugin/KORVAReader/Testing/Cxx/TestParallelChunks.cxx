// Chunked loops on the OpenMP threads, and the thread counts the work asks for.
#include "parallelchunks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

// Every index is visited once, by consecutive numbered chunks that tile the loop in order,
// whatever the threads and the chunks asked for.
TEST(ParallelChunks, ChunksTileTheLoopOnceEach)
{
  struct Case
  {
    std::size_t Count;
    std::size_t Chunks;
    int Threads;
  };
  const Case cases[] = { { 1000, 60, 15 }, { 1000, 1, 15 }, { 7, 60, 15 }, { 1, 4, 4 },
    { 1000, 13, 1 }, { 5, 0, 3 }, { 100000, 64, 64 } };
  for (const Case& c : cases)
  {
    std::vector<std::atomic<int>> visits(c.Count);
    std::mutex lock;
    std::vector<korva::Chunk> seen;
    korva::ParallelChunks(c.Count, c.Chunks, c.Threads,
      [&](const korva::Chunk& chunk)
      {
        for (std::size_t i = chunk.Begin; i < chunk.End; ++i)
        {
          ++visits[i];
        }
        std::lock_guard<std::mutex> guard(lock);
        seen.push_back(chunk);
      });
    for (std::size_t i = 0; i < c.Count; ++i)
    {
      ASSERT_EQ(visits[i], 1) << "index " << i << " of " << c.Count;
    }
    const std::size_t expected = std::max<std::size_t>(1, std::min(c.Chunks, c.Count));
    ASSERT_EQ(seen.size(), expected) << c.Count << " indices in " << c.Chunks << " chunks";
    std::vector<std::size_t> begins(expected), ends(expected);
    for (const korva::Chunk& chunk : seen)
    {
      ASSERT_LT(chunk.Number, expected);
      EXPECT_LT(chunk.Begin, chunk.End) << "an empty chunk";
      begins[chunk.Number] = chunk.Begin;
      ends[chunk.Number] = chunk.End;
    }
    EXPECT_EQ(begins.front(), 0u);
    EXPECT_EQ(ends.back(), c.Count);
    for (std::size_t q = 1; q < expected; ++q)
    {
      EXPECT_EQ(begins[q], ends[q - 1]) << "chunk " << q << " does not follow chunk " << q - 1;
    }
  }
}

// The loop runs on several threads when asked, and on the calling one alone otherwise.
TEST(ParallelChunks, RunsOnTheThreadsAskedFor)
{
  if (std::thread::hardware_concurrency() < 2)
  {
    GTEST_SKIP() << "one core";
  }
  const auto threadsUsed = [](int threads)
  {
    std::mutex lock;
    std::set<std::thread::id> ids;
    std::atomic<int> waiting(threads);
    korva::ParallelChunks(64, 64, threads,
      [&](const korva::Chunk&)
      {
        {
          std::lock_guard<std::mutex> guard(lock);
          ids.insert(std::this_thread::get_id());
        }
        // The first chunks wait a little for one another, so that each thread takes one.
        if (--waiting >= 0)
        {
          for (int spin = 0; waiting > 0 && spin < 20000000; ++spin)
          {
            std::this_thread::yield();
          }
        }
      });
    return ids;
  };
  const auto one = threadsUsed(1);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(*one.begin(), std::this_thread::get_id());
  EXPECT_EQ(threadsUsed(2).size(), 2u);
}

// An exception thrown by a chunk on any thread reaches the caller, and the next loop runs
// normally.
TEST(ParallelChunks, AChunksExceptionReachesTheCaller)
{
  for (int threads : { 1, 4 })
  {
    std::atomic<int> ran(0);
    EXPECT_THROW(korva::ParallelChunks(100, 20, threads,
                   [&](const korva::Chunk& chunk)
                   {
                     ++ran;
                     if (chunk.Number == 7)
                     {
                       throw std::bad_alloc();
                     }
                   }),
      std::bad_alloc);
    // One thread stops at the throwing chunk; several may skip any chunk not yet begun.
    if (threads == 1)
    {
      EXPECT_EQ(ran, 8);
    }
    EXPECT_LE(ran, 20) << threads << " thread(s)";
    std::atomic<int> after(0);
    korva::ParallelChunks(100, 20, threads, [&](const korva::Chunk&) { ++after; });
    EXPECT_EQ(after, 20);
  }
}

// Small loops run on few threads, large ones on as many as the limit allows and never more.
TEST(ParallelChunks, ThreadsGrowWithTheWorkUpToTheLimit)
{
  struct Case
  {
    std::size_t Work;
    std::size_t PerThread;
    int Limit;
    int Threads;
  };
  const std::size_t mega = std::size_t(1) << 20;
  const Case cases[] = { { 0, mega, 15, 1 }, { mega - 1, mega, 15, 1 }, { 2 * mega, mega, 15, 2 },
    { 1000 * 1000 * 20, mega, 15, 15 }, { 1000 * 1000 * 20, mega, 6, 6 },
    { 3000ull * 3000 * 50, mega, 1, 1 }, { 3000ull * 3000 * 50, mega, 0, 1 },
    { std::numeric_limits<std::size_t>::max(), 1, 15, 15 }, { 10, 0, 4, 4 } };
  for (const Case& c : cases)
  {
    EXPECT_EQ(korva::ThreadsFor(c.Work, c.PerThread, c.Limit), c.Threads)
      << c.Work << " units, " << c.PerThread << " per thread, limit " << c.Limit;
  }
}
