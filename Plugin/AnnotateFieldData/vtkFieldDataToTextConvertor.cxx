#include "vtkFieldDataToTextConvertor.h"

#include "korvaguard.h"
#include "vtkDataArray.h"
#include "vtkDataObject.h"
#include "vtkFieldData.h"
#include "vtkInformation.h"
#include "vtkInformationStringKey.h"
#include "vtkInformationVector.h"
#include "vtkKORVADocumentBaseStructure.h"
#include "vtkObjectFactory.h"
#include "vtkStreamingDemandDrivenPipeline.h"
#include "vtkStringArray.h"
#include "vtkTable.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

vtkStandardNewMacro(vtkFieldDataToTextConvertor);

vtkTypeBool vtkFieldDataToTextConvertor::ProcessRequest(
  vtkInformation* request, vtkInformationVector** inInfo, vtkInformationVector* outInfo)
{
  return korva::GuardedProcessRequest<Superclass>(this, request, inInfo, outInfo);
}

namespace
{
const char* const DefaultFormat = "%f %s";
const char* const NoFieldData = "(no field data)\n";

/// The conversions a format holds once it is known to be safe.
struct FormatShape
{
  bool Accepted = true;
  bool HasFloat = false;
  bool HasString = false;
};

/// Up to three digits: larger widths or precisions only serve to exhaust memory.
bool SkipDigits(const char*& c)
{
  int count = 0;
  while (std::isdigit(static_cast<unsigned char>(*c)))
  {
    ++c;
    if (++count > 3)
    {
      return false;
    }
  }
  return true;
}

/// Reads one conversion after its '%' and records it; false when it is not allowed.
bool ReadConversion(const char*& c, FormatShape& shape)
{
  bool onlyMinusFlag = true;
  while (*c && std::strchr("-+ #0", *c))
  {
    onlyMinusFlag = onlyMinusFlag && *c == '-';
    ++c;
  }
  if (!SkipDigits(c))
  {
    return false;
  }
  if (*c == '.')
  {
    ++c;
    if (!SkipDigits(c))
    {
      return false;
    }
  }
  if (*c && std::strchr("fFeEgG", *c))
  {
    // The value comes first: a float after the string would take the unit's place.
    if (shape.HasFloat || shape.HasString)
    {
      return false;
    }
    shape.HasFloat = true;
  }
  else if (*c == 's')
  {
    // '+', ' ', '#' and '0' are undefined for strings.
    if (shape.HasString || !onlyMinusFlag)
    {
      return false;
    }
    shape.HasString = true;
  }
  else
  {
    // Length modifiers, '*', %n, %d, %p and the rest would read arguments never passed.
    return false;
  }
  ++c;
  return true;
}

FormatShape CheckFormat(const char* format)
{
  FormatShape shape;
  for (const char* c = format; *c; ++c)
  {
    if (*c != '%')
    {
      continue;
    }
    ++c;
    if (*c == '%')
    {
      continue;
    }
    if (!ReadConversion(c, shape))
    {
      shape.Accepted = false;
      return shape;
    }
    --c; // ReadConversion stops past the letter, and the loop steps once more
  }
  return shape;
}

/// printf with exactly the arguments the checked format asks for.
int PrintChecked(char* buffer, size_t size, const char* format, const FormatShape& shape,
  double value, const char* unit)
{
  if (shape.HasFloat && shape.HasString)
  {
    return std::snprintf(buffer, size, format, value, unit);
  }
  if (shape.HasFloat)
  {
    return std::snprintf(buffer, size, format, value);
  }
  if (shape.HasString)
  {
    return std::snprintf(buffer, size, format, unit);
  }
  return std::snprintf(buffer, size, format, 0);
}

/// The array's unit when it stands for one coordinate, or null.
const char* UnitOf(vtkDataArray* array, std::string& unit)
{
  return vtkKORVADocumentBaseStructure::GetCoordinateUnit(array->GetInformation(), unit)
    ? unit.c_str()
    : nullptr;
}
}

vtkFieldDataToTextConvertor::vtkFieldDataToTextConvertor()
  : Format(nullptr)
{
  this->SetFormat(DefaultFormat);
}

vtkFieldDataToTextConvertor::~vtkFieldDataToTextConvertor()
{
  this->SetFormat(nullptr);
}

std::string vtkFieldDataToTextConvertor::FormatValue(
  const char* format, double value, const char* unit)
{
  FormatShape shape = CheckFormat(format);
  if (!shape.Accepted)
  {
    format = DefaultFormat;
    shape = CheckFormat(format);
  }
  const int length = PrintChecked(nullptr, 0, format, shape, value, unit);
  if (length <= 0)
  {
    return std::string();
  }
  std::vector<char> buffer(static_cast<size_t>(length) + 1);
  PrintChecked(buffer.data(), buffer.size(), format, shape, value, unit);
  return std::string(buffer.data(), static_cast<size_t>(length));
}

int vtkFieldDataToTextConvertor::FillInputPortInformation(int port, vtkInformation* info)
{
  if (port != 0)
  {
    return 0;
  }
  info->Set(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkDataObject");
  info->Set(vtkAlgorithm::INPUT_IS_OPTIONAL(), 1);
  return 1;
}

int vtkFieldDataToTextConvertor::RequestInformation(
  vtkInformation* request, vtkInformationVector** inputVector, vtkInformationVector* outputVector)
{
  if (!this->Superclass::RequestInformation(request, inputVector, outputVector))
  {
    return 0;
  }
  // The annotation belongs to every time, whatever the input's time range.
  const double range[2] = { -1e+299, 1e+299 };
  outputVector->GetInformationObject(0)->Set(
    vtkStreamingDemandDrivenPipeline::TIME_RANGE(), range, 2);
  return 1;
}

int vtkFieldDataToTextConvertor::RequestData(
  vtkInformation*, vtkInformationVector** inputVector, vtkInformationVector* outputVector)
{
  vtkTable* output = vtkTable::GetData(outputVector, 0);
  if (!output)
  {
    vtkErrorMacro(<< "No output table.");
    return 0;
  }
  vtkDataObject* input =
    this->GetNumberOfInputConnections(0) > 0 ? vtkDataObject::GetData(inputVector[0], 0) : nullptr;
  vtkFieldData* fieldData = input ? input->GetFieldData() : nullptr;

  std::string text;
  if (!fieldData || !this->Format)
  {
    text = "Nothing";
  }
  bool anyUnit = false;
  for (int i = 0; fieldData && this->Format && i < fieldData->GetNumberOfArrays(); ++i)
  {
    vtkDataArray* array = fieldData->GetArray(i);
    std::string unitText;
    const char* unit = array ? UnitOf(array, unitText) : nullptr;
    if (!unit)
    {
      continue;
    }
    anyUnit = true;
    // An empty array has no first value to show.
    if (array->GetNumberOfComponents() == 1 && array->GetNumberOfTuples() > 0)
    {
      text += std::string(array->GetName() ? array->GetName() : "") + ": ";
      text += FormatValue(this->Format, array->GetComponent(0, 0), unit);
    }
    text += " \n";
  }
  if (!anyUnit)
  {
    text += NoFieldData;
  }

  vtkNew<vtkStringArray> column;
  column->SetName("Text");
  column->SetNumberOfComponents(1);
  column->InsertNextValue(text);
  output->Initialize();
  output->AddColumn(column);
  return 1;
}

void vtkFieldDataToTextConvertor::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
  os << indent << "Format: " << (this->Format ? this->Format : "(none)") << "\n";
}
