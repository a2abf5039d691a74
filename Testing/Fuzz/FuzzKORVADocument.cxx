// The libFuzzer target: every input is a candidate .korva file.
#include "KORVAFuzzInput.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  if (!std::getenv("KORVA_FUZZ_VERBOSE"))
  {
    korvafuzz::SilenceDiagnostics();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  return korvafuzz::ReadOneInput(data, size);
}
