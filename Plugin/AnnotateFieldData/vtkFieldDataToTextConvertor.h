/**
 * @class   vtkFieldDataToTextConvertor
 * @brief   one line of text per field-data value that carries a unit
 *
 * Every one-component numeric array of the input's field data that carries the UNIT key
 * (the fixed coordinates of a reconstruction) gives a line "name: " followed by the value and
 * the unit through Format. The output is a one-row table whose string column "Text" holds the
 * whole annotation, meant for a text representation.
 *
 * Format comes from the user: only a pattern with, in this order, at most one floating-point
 * conversion and at most one string conversion is applied; any other falls back to "%f %s".
 */

#ifndef vtkFieldDataToTextConvertor_h
#define vtkFieldDataToTextConvertor_h

#include "AnnotateFieldDataModule.h" // for export macro
#include "vtkTableAlgorithm.h"

#include <string>

class ANNOTATEFIELDDATA_EXPORT vtkFieldDataToTextConvertor : public vtkTableAlgorithm
{
public:
  static vtkFieldDataToTextConvertor* New();
  vtkTypeMacro(vtkFieldDataToTextConvertor, vtkTableAlgorithm);
  void PrintSelf(ostream& os, vtkIndent indent) override;

  /// A pass that throws (memory exhausted, a library error) fails with an error instead.
  vtkTypeBool ProcessRequest(
    vtkInformation* request, vtkInformationVector** inInfo, vtkInformationVector* outInfo) override;

  ///@{
  /// printf-style pattern for a value and its unit. Default "%f %s".
  vtkSetStringMacro(Format);
  vtkGetStringMacro(Format);
  ///@}

  /// The text one value and its unit give with the format (the fallback when it is refused).
  static std::string FormatValue(const char* format, double value, const char* unit);

protected:
  vtkFieldDataToTextConvertor();
  ~vtkFieldDataToTextConvertor() override;

  int FillInputPortInformation(int port, vtkInformation* info) override;
  int RequestInformation(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;
  int RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;

  char* Format;

private:
  vtkFieldDataToTextConvertor(const vtkFieldDataToTextConvertor&) = delete;
  void operator=(const vtkFieldDataToTextConvertor&) = delete;
};

#endif
