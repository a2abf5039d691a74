/**
 * @class   vtkKORVAReaderTester
 * @brief   XML probe that stops at the first element and tells whether it is "Xdmf"
 */

#ifndef vtkKORVAReaderTester_h
#define vtkKORVAReaderTester_h

#include "KORVAReaderModule.h" // for export macro
#include "vtkXMLParser.h"

class KORVAREADER_EXPORT vtkKORVAReaderTester : public vtkXMLParser
{
public:
  static vtkKORVAReaderTester* New();
  vtkTypeMacro(vtkKORVAReaderTester, vtkXMLParser);
  void PrintSelf(ostream& os, vtkIndent indent) override;

  ///@{
  /// Set by the first start element, and when that element is named exactly "Xdmf".
  vtkGetMacro(Done, int);
  vtkSetMacro(Done, int);
  vtkGetMacro(IsXdmf, int);
  vtkSetMacro(IsXdmf, int);
  ///@}

protected:
  vtkKORVAReaderTester() = default;
  ~vtkKORVAReaderTester() override = default;

  void StartElement(const char* name, const char** attributes) override;
  int ParsingComplete() override { return this->Done; }
  /// Any file may be probed: a file that is not XML is simply not a KORVA file.
  void ReportXmlParseError() override {}

  int Done = 0;
  int IsXdmf = 0;

private:
  vtkKORVAReaderTester(const vtkKORVAReaderTester&) = delete;
  void operator=(const vtkKORVAReaderTester&) = delete;
};

#endif
