#include "korvahdf5errorwatch.h"

#include <dlfcn.h>

struct korva::HDF5ErrorWatch::Functions
{
  herr_t (*GetAuto)(hid_t, H5E_auto2_t*, void**) = nullptr;
  herr_t (*SetAuto)(hid_t, H5E_auto2_t, void*) = nullptr;

  bool Complete() const { return this->GetAuto && this->SetAuto; }
};

namespace
{
template <typename Function>
void Find(void* library, const char* name, Function& function)
{
  function = reinterpret_cast<Function>(dlsym(library, name));
}

/// The HDF5 functions as the library holding `symbol` finds them (the library and what it
/// loaded); those the plug-in is linked with when they cannot be found that way (a library
/// linked into the plug-in, for one).
korva::HDF5ErrorWatch::Functions Resolve(const void* symbol)
{
  korva::HDF5ErrorWatch::Functions functions;
  Dl_info info;
  // Already loaded: opening it only takes another reference, given back below.
  void* library = symbol && dladdr(symbol, &info) && info.dli_fname
    ? dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD)
    : nullptr;
  if (library)
  {
    Find(library, "H5Eget_auto2", functions.GetAuto);
    Find(library, "H5Eset_auto2", functions.SetAuto);
    dlclose(library);
  }
  if (!functions.Complete())
  {
    functions.GetAuto = &H5Eget_auto2;
    functions.SetAuto = &H5Eset_auto2;
  }
  return functions;
}
}

namespace korva
{
HDF5ErrorWatch::HDF5ErrorWatch(const void* librarySymbol)
  : HDF5(new Functions(Resolve(librarySymbol)))
{
  this->Installed = this->HDF5->GetAuto(H5E_DEFAULT, &this->Previous, &this->PreviousData) >= 0 &&
    this->HDF5->SetAuto(H5E_DEFAULT, &HDF5ErrorWatch::Notice, this) >= 0;
}

HDF5ErrorWatch::~HDF5ErrorWatch()
{
  if (this->Installed)
  {
    this->HDF5->SetAuto(H5E_DEFAULT, this->Previous, this->PreviousData);
  }
}

herr_t HDF5ErrorWatch::Notice(hid_t stack, void* watch)
{
  auto* self = static_cast<HDF5ErrorWatch*>(watch);
  ++self->Errors;
  return self->Previous ? self->Previous(stack, self->PreviousData) : 0;
}
}
