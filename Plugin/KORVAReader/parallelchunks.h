/**
 * Loops split into chunks on the threads of the OpenMP run-time.
 *
 * Its thread pool lives across loops: starting and joining one costs a few
 * microseconds, where a vtkSMPTools loop of this VTK's STDThread back end
 * starts its threads anew (from 60 us for two to over a millisecond for
 * fifteen), which is more than a slider move of a million points takes.
 */

#ifndef parallelchunks_h
#define parallelchunks_h

#include <cstddef>
#include <functional>

namespace korva
{
/// A chunk of a loop: its number and its range [Begin, End) of the loop's indices.
struct Chunk
{
  std::size_t Number;
  std::size_t Begin;
  std::size_t End;
};

/// Threads for a loop of work units (bytes, multiply-adds): one per workPerThread of them, at
/// least one and at most limit. Below that a thread costs more to wake, and to wait for on a busy
/// machine, than it saves.
int ThreadsFor(std::size_t work, std::size_t workPerThread, int limit);

/**
 * Splits [0, count) into chunks consecutive ranges of nearly equal length (fewer when count is
 * smaller) and runs body on each, on up to threads threads; chunks go to threads as they free
 * up, so that one slow thread of a busy machine does not hold the others. Once a chunk has
 * thrown, chunks not yet begun are skipped, and its exception is thrown again when the running
 * ones have ended.
 */
void ParallelChunks(std::size_t count, std::size_t chunks, int threads,
  const std::function<void(const Chunk&)>& body);
}

#endif
