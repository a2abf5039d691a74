#include "vtkKORVAReaderTester.h"

#include "vtkObjectFactory.h"

#include <cstring>

vtkStandardNewMacro(vtkKORVAReaderTester);

void vtkKORVAReaderTester::StartElement(const char* name, const char**)
{
  // The parser goes on to the end of the chunk it was given: only the first element counts.
  if (this->Done)
  {
    return;
  }
  this->Done = 1;
  this->IsXdmf = name && std::strcmp(name, "Xdmf") == 0 ? 1 : 0;
}

void vtkKORVAReaderTester::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
  os << indent << "Done: " << this->Done << "\n";
  os << indent << "IsXdmf: " << this->IsXdmf << "\n";
}
