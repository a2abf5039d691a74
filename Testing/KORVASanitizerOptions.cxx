// Sanitizer run-time defaults of the sanitizer build's programs (ASAN_OPTIONS and UBSAN_OPTIONS
// in the environment still override them). ParaView, VTK, Qt and HDF5 are not instrumented.
extern "C" const char* __asan_default_options()
{
  return
    // Stop at the first report, so that it fails the test that met it.
    "halt_on_error=1:"
    // The bundled XDMF libraries keep arrays and parsed documents of failed reads, and VTK's
    // singletons live until exit: leak reports would name library code, not this project's.
    "detect_leaks=0";
}

extern "C" const char* __ubsan_default_options()
{
  // Stop at the first report, with the stack that led to it.
  return "halt_on_error=1:print_stacktrace=1";
}
