#include "korvaxdmf3reader.h"

// clang-format off
#include "vtk_xdmf3.h"
#include VTKXDMF3_HEADER(XdmfItemFactory.hpp)
#include VTKXDMF3_HEADER(core/XdmfCoreReader.hpp)
#include VTKXDMF3_HEADER(core/XdmfInformation.hpp)
// clang-format on

namespace
{
/// The library's items, with the text of Information elements handed to them as it is to
/// data items: Information then takes it for its value when there is no "Value" attribute.
class InformationTextFactory : public XdmfItemFactory
{
public:
  InformationTextFactory() = default;

  bool isArrayTag(char* tag) const override
  {
    return XdmfItemFactory::isArrayTag(tag) || XdmfInformation::ItemTag.compare(tag) == 0;
  }
};

class InformationTextReader : public XdmfCoreReader
{
public:
  InformationTextReader()
    : XdmfCoreReader(boost::shared_ptr<const XdmfCoreItemFactory>(new InformationTextFactory))
  {
  }
  ~InformationTextReader() override = default;
};
}

namespace korva
{
boost::shared_ptr<XdmfCoreReader> NewXdmf3Reader()
{
  return boost::shared_ptr<XdmfCoreReader>(new InformationTextReader);
}
}
