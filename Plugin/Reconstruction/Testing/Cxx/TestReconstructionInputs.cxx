// How the reconstruction filter takes its KORVA dims from in-memory inputs.
#include "vtkReconstruction.h"

#include "vtkDoubleArray.h"
#include "vtkFieldData.h"
#include "vtkImageData.h"
#include "vtkInformation.h"
#include "vtkInformationStringKey.h"
#include "vtkMultiBlockDataSet.h"
#include "vtkNew.h"
#include "vtkOutputWindow.h"
#include "vtkPointData.h"
#include "vtkStringArray.h"
#include "vtkStringOutputWindow.h"
#include "vtkTable.h"

#include <gtest/gtest.h>

namespace
{
/// A row of n points along x with one mode array U_0 of ones.
vtkSmartPointer<vtkImageData> Row(int n)
{
  auto row = vtkSmartPointer<vtkImageData>::New();
  row->SetDimensions(n, 1, 1);
  vtkNew<vtkDoubleArray> mode;
  mode->SetName("U_0");
  mode->SetNumberOfTuples(n);
  mode->Fill(1.0);
  row->GetPointData()->AddArray(mode);
  return row;
}

std::vector<std::string> Values(vtkStringArray* array)
{
  std::vector<std::string> values;
  for (vtkIdType i = 0; i < array->GetNumberOfValues(); ++i)
  {
    values.push_back(array->GetValue(i));
  }
  return values;
}

/// Collects VTK's messages while alive.
struct Messages
{
  vtkNew<vtkStringOutputWindow> Window;
  Messages() { vtkOutputWindow::SetInstance(this->Window); }
  ~Messages() { vtkOutputWindow::SetInstance(nullptr); }
  std::string Text() { return this->Window->GetOutput(); }
};
}

TEST(ReconstructionInputs, AxisTitlesNameTheCoordinatesAndOthersAreIgnored)
{
  auto titled = Row(3);
  vtkNew<vtkStringArray> title;
  title->SetName("AxisTitleForX");
  title->InsertNextValue("Amp");
  titled->GetFieldData()->AddArray(title);
  auto keyed = Row(4);
  vtkNew<vtkStringArray> keyedTitle;
  keyedTitle->SetName("AxisTitleForX");
  keyedTitle->InsertNextValue("ignored when the keys are there");
  keyedTitle->GetInformation()->Set(vtkKORVADocumentBaseStructure::NAME(), "mu");
  keyedTitle->GetInformation()->Set(vtkKORVADocumentBaseStructure::UNIT(), "m");
  keyed->GetFieldData()->AddArray(keyedTitle);
  auto numeric = Row(2);
  vtkNew<vtkDoubleArray> notText;
  notText->SetName("AxisTitleForX");
  notText->InsertNextValue(3.0);
  numeric->GetFieldData()->AddArray(notText);

  vtkNew<vtkReconstruction> filter;
  filter->AddInputDataObject(titled);
  filter->AddInputDataObject(keyed);
  filter->AddInputDataObject(numeric);
  Messages messages;
  filter->UpdateInformation();
  EXPECT_EQ(filter->GetNumberOfKORVADims(), 3);
  EXPECT_EQ(Values(filter->GetKORVADimsNamesDataInfo()),
    (std::vector<std::string>{ "Amp", "mu", "dim 2 X" }));
  EXPECT_EQ(Values(filter->GetKORVADimsUnitsDataInfo()),
    (std::vector<std::string>{ "unitX", "m", "unitX" }));
  EXPECT_NE(messages.Text().find("is not a string array"), std::string::npos) << messages.Text();
}

TEST(ReconstructionInputs, AKORVADimWithoutAGridFailsTheRequest)
{
  vtkNew<vtkMultiBlockDataSet> blocks;
  blocks->SetNumberOfBlocks(2);
  auto row = Row(3);
  blocks->SetBlock(0, row);
  vtkNew<vtkTable> table;
  table->AddColumn(vtkNew<vtkDoubleArray>());
  blocks->SetBlock(1, table);
  vtkNew<vtkReconstruction> filter;
  filter->SetInputDataObject(blocks);
  Messages messages;
  testing::internal::CaptureStdout();
  filter->Update();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Error class not supported "), std::string::npos);
  EXPECT_NE(messages.Text().find("Invalid or missing input"), std::string::npos) << messages.Text();
  EXPECT_EQ(filter->GetNumberOfKORVADims(), 2);
}
