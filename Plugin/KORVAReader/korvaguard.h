// Pipeline passes that end in an error instead of an exception. Memory running out
// (std::bad_alloc, also thrown by VTK's arrays), a size beyond a container's reach
// (std::length_error) and the errors the XDMF libraries throw (XdmfError, a std::exception)
// would otherwise unwind through the pipeline into the application and end it.
#ifndef korvaguard_h
#define korvaguard_h

#include "vtkAlgorithm.h"
#include "vtkDemandDrivenPipeline.h"
#include "vtkInformation.h"
#include "vtkSetGet.h"
#include "vtkStreamingDemandDrivenPipeline.h"

#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace korva
{
/// The pass a pipeline request asks for, as error messages name it.
inline const char* PassName(vtkInformation* request)
{
  if (!request)
  {
    return "pipeline request";
  }
  if (request->Has(vtkDemandDrivenPipeline::REQUEST_DATA()))
  {
    return "data pass";
  }
  if (request->Has(vtkDemandDrivenPipeline::REQUEST_INFORMATION()))
  {
    return "information pass";
  }
  if (request->Has(vtkDemandDrivenPipeline::REQUEST_DATA_OBJECT()))
  {
    return "data-object pass";
  }
  if (request->Has(vtkStreamingDemandDrivenPipeline::REQUEST_UPDATE_EXTENT()))
  {
    return "update-extent pass";
  }
  return "pipeline request";
}

/// Reports the exception being handled as an error of object; call it from a catch block.
inline void ReportException(vtkObject* object, const char* what) noexcept
{
  try
  {
    std::string problem;
    try
    {
      throw;
    }
    catch (const std::bad_alloc&)
    {
      problem = "not enough memory";
    }
    catch (const std::length_error& e)
    {
      problem = std::string("a size beyond what can be held (") + e.what() + ")";
    }
    catch (const std::exception& e)
    {
      problem = e.what();
    }
    catch (...)
    {
      problem = "an unknown exception";
    }
    vtkErrorWithObjectMacro(object, << "The " << what << " failed: " << problem << ".");
  }
  catch (...)
  {
    // Not even the message could be made: the failed pass alone tells.
  }
}

/// work() when it returns; when an exception escapes from it, the exception is reported as an
/// error of object, recover() runs and the result is 0.
template <typename Work, typename Recover>
int Guarded(vtkObject* object, const char* what, Work&& work, Recover&& recover) noexcept
{
  try
  {
    return std::forward<Work>(work)();
  }
  catch (...)
  {
    ReportException(object, what);
  }
  try
  {
    std::forward<Recover>(recover)();
  }
  catch (...)
  {
    ReportException(object, what);
  }
  return 0;
}

template <typename Work>
int Guarded(vtkObject* object, const char* what, Work&& work) noexcept
{
  return Guarded(object, what, std::forward<Work>(work), [] {});
}

/// Base's ProcessRequest run for algorithm: a pass that throws fails with an error instead.
template <typename Base>
vtkTypeBool GuardedProcessRequest(Base* algorithm, vtkInformation* request,
  vtkInformationVector** inInfo, vtkInformationVector* outInfo) noexcept
{
  return Guarded(algorithm, PassName(request),
    [&] { return algorithm->Base::ProcessRequest(request, inInfo, outInfo); });
}
}

#endif
