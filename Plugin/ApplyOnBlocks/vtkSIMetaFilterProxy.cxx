/*
 * Lets the superclass create the VTK objects, then passes the one belonging to the sub-proxy
 * "Filter" to SetFilter on the proxy's own object.
 */
#include "vtkSIMetaFilterProxy.h"

#include "vtkClientServerInterpreter.h"
#include "vtkClientServerStream.h"
#include "vtkObjectFactory.h"

vtkStandardNewMacro(vtkSIMetaFilterProxy);

vtkSIMetaFilterProxy::vtkSIMetaFilterProxy() = default;

vtkSIMetaFilterProxy::~vtkSIMetaFilterProxy() = default;

bool vtkSIMetaFilterProxy::CreateVTKObjects()
{
  if (this->ObjectsCreated)
  {
    return true;
  }
  if (!this->Superclass::CreateVTKObjects())
  {
    return false;
  }
  // Looked up only after the superclass has succeeded, since the sub-proxy and its VTK object must
  // exist by then.
  vtkSIProxy* filter = this->GetSubSIProxy("Filter");
  if (!filter || !filter->GetVTKObject())
  {
    vtkErrorMacro("Missing subproxy: Filter");
    return false;
  }
  // Through the interpreter, as every other call on the proxy's VTK object.
  vtkClientServerStream stream;
  stream << vtkClientServerStream::Invoke << this->GetVTKObject() << "SetFilter"
         << filter->GetVTKObject() << vtkClientServerStream::End;
  // A failed SetFilter call makes the whole creation fail.
  return this->Interpreter->ProcessStream(stream) != 0;
}

void vtkSIMetaFilterProxy::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
}
