/**
 * Notices every error the HDF5 library of an XDMF library reports while the object lives.
 * Neither XDMF library hands on all of them: the Xdmf2 one goes on after a failed write (a
 * full disk), and neither looks whether a file could be closed, where HDF5 writes what it
 * still holds. The handler that was installed (HDF5's own printing, by default) still gets
 * every error.
 *
 * The plug-in itself may be linked with another HDF5 build than the XDMF libraries (a serial
 * one beside their parallel one): each keeps its own error handler, so the functions used
 * here are those of the HDF5 the XDMF library loaded.
 */

#ifndef korvahdf5errorwatch_h
#define korvahdf5errorwatch_h

#include "vtk_hdf5.h"

#include <memory>

namespace korva
{
class HDF5ErrorWatch
{
public:
  /// Watches the HDF5 that the library holding `librarySymbol` (any function of it) uses.
  explicit HDF5ErrorWatch(const void* librarySymbol);
  ~HDF5ErrorWatch();
  HDF5ErrorWatch(const HDF5ErrorWatch&) = delete;
  HDF5ErrorWatch& operator=(const HDF5ErrorWatch&) = delete;

  /// Whether HDF5 reported an error since the object was made.
  bool Failed() const { return this->Errors > 0; }

  /// The HDF5 functions used, as the watched library finds them.
  struct Functions;

private:
  static herr_t Notice(hid_t stack, void* watch);

  std::unique_ptr<const Functions> HDF5;
  H5E_auto2_t Previous = nullptr;
  void* PreviousData = nullptr;
  bool Installed = false;
  int Errors = 0;
};
}

#endif
