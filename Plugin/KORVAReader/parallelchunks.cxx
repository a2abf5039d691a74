/*
 * Cuts an index range into nearly equal chunks and runs a callback on each, in index order on the
 * calling thread when one thread or one chunk is enough, and otherwise in an OpenMP loop that
 * hands out one chunk at a time.
 */
#include "parallelchunks.h"

#include <algorithm>
#include <atomic>
#include <exception>

namespace korva
{
int ThreadsFor(std::size_t work, std::size_t workPerThread, int limit)
{
  // Rounds down: 1000 units at 300 per thread want 3 threads. The limit is applied before the cast
  // to int, so a huge quotient cannot overflow it.
  const std::size_t wanted = work / std::max<std::size_t>(1, workPerThread);
  const int most = std::max(1, limit);
  return wanted >= static_cast<std::size_t>(most) ? most : std::max(1, static_cast<int>(wanted));
}

void ParallelChunks(std::size_t count, std::size_t chunks, int threads,
  const std::function<void(const Chunk&)>& body)
{
  if (count == 0)
  {
    return;
  }
  chunks = std::max<std::size_t>(1, std::min(chunks, count));
  // Each End equals the next Begin, so no index is missed or repeated: 10 indices in 4 chunks
  // split at 0, 2, 5, 7 and 10.
  const auto chunkAt = [&](std::size_t q)
  { return Chunk{ q, q * count / chunks, (q + 1) * count / chunks }; };
  if (threads <= 1 || chunks == 1)
  {
    for (std::size_t q = 0; q < chunks; ++q)
    {
      body(chunkAt(q));
    }
    return;
  }
  // An exception may not leave a parallel region: the first one is kept and thrown after it.
  std::exception_ptr failure;
  std::atomic<bool> failed(false);
  const int team = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(threads), chunks));
#pragma omp parallel for schedule(dynamic, 1) num_threads(team)
  for (std::size_t q = 0; q < chunks; ++q)
  {
    // An OpenMP loop cannot be left with break, so the remaining iterations pass through empty.
    if (failed)
    {
      continue;
    }
    try
    {
      body(chunkAt(q));
    }
    catch (...)
    {
#pragma omp critical(korva_parallel_chunks_failure)
      if (!failure)
      {
        failure = std::current_exception();
      }
      failed = true;
    }
  }
  if (failure)
  {
    std::rethrow_exception(failure);
  }
}
}
