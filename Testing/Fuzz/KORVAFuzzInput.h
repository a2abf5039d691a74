// One fuzz input run through the reader: the entry shared by the libFuzzer target and the
// replay of saved inputs.
#ifndef KORVAFuzzInput_h
#define KORVAFuzzInput_h

#include <cstddef>
#include <cstdint>

namespace korvafuzz
{
/// Write the bytes as a .korva file, open it with the reader, list what it offers and
/// reconstruct over the first KORVA dim, then the first two. Returns 0 (libFuzzer's convention).
int ReadOneInput(const std::uint8_t* data, std::size_t size);

/// Keep VTK's errors and warnings off the terminal (the fuzz target meets them by the thousand).
void SilenceDiagnostics();
}

#endif
