// Access to the generated fixture files, their metadata sidecars, and
// captured VTK diagnostics.
#ifndef KORVATestData_h
#define KORVATestData_h

#include "vtkNew.h"
#include "vtkStringOutputWindow.h"
#include "vtk_jsoncpp.h"

#include <string>
#include <vector>

class vtkDataArray;
class vtkDataObject;

namespace korvatest
{
/// Expects array to carry cached ranges (per component, finite, and of the norms with several
/// components) that equal, bit for bit, what VTK computes on a copy with no cached ranges.
void ExpectRangesAsVTKComputesThem(vtkDataArray* array);

/// Expects the point arrays named name of two outputs to hold the same values, bit for bit.
void ExpectSamePointValues(vtkDataObject* got, vtkDataObject* expected, const char* name);

/// Full path of a fixture file in the generated data folder.
std::string DataPath(const std::string& name);

/// The generator's description of a fixture (its .json sidecar).
Json::Value Metadata(const std::string& name);

/// The sidecar's grid records in the order the Xdmf3 back end numbers KORVA dims.
std::vector<Json::Value> GridsInReaderOrder(const Json::Value& metadata);

/// A scratch folder for files a test writes itself.
std::string ScratchPath(const std::string& name);

void WriteText(const std::string& path, const std::string& text);
std::string ReadText(const std::string& path);

/// Collects VTK errors and warnings while alive (and keeps them off the terminal).
class DiagnosticsCapture
{
public:
  DiagnosticsCapture();
  ~DiagnosticsCapture();
  std::string Text();

private:
  vtkNew<vtkStringOutputWindow> Window;
};
}

#endif
