// Reconstructed outputs of generated files against the generator's exact sums.
#include "KORVATestData.h"
#include "KORVATestObjects.h"

#include "vtkCellData.h"
#include "vtkDataArray.h"
#include "vtkDataSet.h"
#include "vtkDoubleArray.h"
#include "vtkFieldData.h"
#include "vtkFloatArray.h"
#include "vtkImageData.h"
#include "vtkNew.h"
#include "vtkPointData.h"
#include "vtkPoints.h"
#include "vtkRectilinearGrid.h"
#include "vtkUnstructuredGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

using korvatest::DataPath;
using korvatest::Document;

namespace
{
// A tolerance given by the case wins over the one for its precision. It is relative above 1 and
// absolute below: for doubles an expected 250 allows 2.5e-9, while an expected 0.003 allows 1e-11.
double Tolerance(const Json::Value& c, double expected)
{
  const double relative = c.isMember("field_tolerance") ? c["field_tolerance"].asDouble()
    : c["precision"].asString() == "float"              ? 2e-5
                                                        : 1e-11;
  return relative * std::max(1.0, std::fabs(expected));
}

// Turns one JSON case into calls on a new document and runs the pass. The file is prepared before
// dimensions and positions are set, and options the case leaves out fall back to the defaults
// given here.
vtkSmartPointer<Document> Reconstruct(const Json::Value& c)
{
  auto document = vtkSmartPointer<Document>::New();
  document->SetFileName(DataPath(c["file"].asString()).c_str());
  EXPECT_TRUE(document->PrepareDocument());
  std::vector<int> space;
  for (const Json::Value& d : c["space"])
  {
    space.push_back(d.asInt());
  }
  document->SetSpaceDims(space);
  // -1 stands for a case without time; it also decides further down which kind of update is run.
  const int time = c.get("time", -1).asInt();
  if (time >= 0)
  {
    document->SetTimeDim(time);
  }
  // JSON keys are strings, so the dimension number is converted back. An entry "2": [4.0] sets
  // coordinate 0 of dimension 2 to 4.0. A case without positions gives a null value, which has no
  // member names, and the loop does nothing.
  for (const std::string& d : c["positions"].getMemberNames())
  {
    const Json::Value& values = c["positions"][d];
    for (Json::ArrayIndex l = 0; l < values.size(); ++l)
    {
      document->SetPosOfEachDimension(std::stoi(d), static_cast<int>(l), values[l].asDouble());
    }
  }
  document->SetUseInterpolation(c.get("interpolation", false).asBool());
  document->SetExpandFields(c.get("expand", false).asBool());
  document->SetComputeDerivatives(c.get("derivatives", false).asBool());
  document->SetOutputTypeChoice(
    c.get("output_choice", vtkKORVADocument::OUTPUT_TYPE_OF_SETTINGS).asInt());
  if (time >= 0)
  {
    // A time case must ask for its time value in the update; a plain Update would not carry it.
    document->UpdateTimeStep(c["time_value"].asDouble());
  }
  else
  {
    document->Update();
  }
  return document;
}

/// The point counts along the axes of a rectilinear or image output, and for a rectilinear grid
/// the lengths of its coordinate arrays.
void ExpectDimensions(const Json::Value& c, vtkDataSet* output)
{
  int dimensions[3] = { 0, 0, 0 };
  auto* grid = vtkRectilinearGrid::SafeDownCast(output);
  auto* image = vtkImageData::SafeDownCast(output);
  // A failed ASSERT leaves only this helper. The caller goes on with its other checks, and the
  // class name in the message tells what came out instead.
  ASSERT_TRUE(grid || image) << output->GetClassName();
  if (grid)
  {
    grid->GetDimensions(dimensions);
    // A rectilinear grid stores its dimensions apart from its coordinate arrays, so the two could
    // disagree; an image has no such arrays.
    EXPECT_EQ(grid->GetXCoordinates()->GetNumberOfTuples(), dimensions[0]);
    EXPECT_EQ(grid->GetYCoordinates()->GetNumberOfTuples(), dimensions[1]);
  }
  else
  {
    image->GetDimensions(dimensions);
  }
  for (int a = 0; a < 3; ++a)
  {
    EXPECT_EQ(dimensions[a], c["dimensions"][a].asInt()) << "axis " << a;
  }
}

// Moves on by one character after each hit, so overlapping occurrences count too: "aa" is found
// twice in "aaa".
std::size_t Occurrences(const std::string& text, const std::string& part)
{
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
  {
    ++count;
  }
  return count;
}

// Compares one field with the generator's values. Sizes are asserted before any indexing, and the
// first wrong tuple ends the field, so a broken sum gives one failure instead of one per point.
void CheckField(const Json::Value& c, vtkDataSet* output, const std::string& name)
{
  SCOPED_TRACE("field " + name);
  const Json::Value& expected = c["fields"][name];
  const bool points = expected["center"].asString() == "Node";
  vtkDataArray* array = points ? output->GetPointData()->GetArray(name.c_str())
                               : output->GetCellData()->GetArray(name.c_str());
  ASSERT_NE(array, nullptr);
  // The array's type has to follow the precision of the case; a float sum stored in a double array
  // would pass the value checks but fail here.
  if (c["precision"].asString() == "float")
  {
    EXPECT_NE(vtkFloatArray::SafeDownCast(array), nullptr);
  }
  else
  {
    EXPECT_NE(vtkDoubleArray::SafeDownCast(array), nullptr);
  }
  const Json::Value& values = expected["values"];
  ASSERT_EQ(array->GetNumberOfTuples(), static_cast<vtkIdType>(values.size()));
  const int components = array->GetNumberOfComponents();
  // The component count is taken from the first expected tuple, so the expected values are lists
  // even for scalars, with one entry each.
  ASSERT_EQ(components, static_cast<int>(values[0].size()));
  for (Json::ArrayIndex t = 0; t < values.size(); ++t)
  {
    // Point coordinates are compared together with the values, so correct numbers attached to
    // points in another order do not pass. Cell fields have no expected coordinates and skip this.
    if (points)
    {
      double p[3];
      output->GetPoint(t, p);
      for (int a = 0; a < 3; ++a)
      {
        const double x = expected["coords"][t][a].asDouble();
        // Scaled like Tolerance: a double coordinate of 5 may be off by 5e-12, one below 1 by
        // 1e-12.
        const double precision = c["precision"].asString() == "float" ? 1e-6 : 1e-12;
        ASSERT_NEAR(p[a], x, precision * std::max(1.0, std::fabs(x))) << "point " << t;
      }
    }
    for (int k = 0; k < components; ++k)
    {
      const double exact = values[t][k].asDouble();
      ASSERT_NEAR(array->GetComponent(t, k), exact, Tolerance(c, exact))
        << "tuple " << t << " component " << k;
    }
  }
}

/// Derivative arrays: exact slopes of the interpolants, the active tensors for vector fields,
/// and close to finite differences of the analytic functions where the case asks for it.
void CheckDerivatives(const Json::Value& c, vtkDataSet* output)
{
  // Stays empty if no derivative has nine components, and the active tensors are then not checked.
  std::string lastTensor;
  for (const std::string& name : c["expected_derivatives"].getMemberNames())
  {
    SCOPED_TRACE("derivative " + name);
    vtkDataArray* array = output->GetPointData()->GetArray(name.c_str());
    ASSERT_NE(array, nullptr);
    const Json::Value& values = c["expected_derivatives"][name];
    ASSERT_EQ(array->GetNumberOfTuples(), static_cast<vtkIdType>(values.size()));
    ASSERT_EQ(array->GetNumberOfComponents(), static_cast<int>(values[0].size()));
    // Nine components are a 3 by 3 tensor, the derivative of a vector field.
    if (array->GetNumberOfComponents() == 9)
    {
      lastTensor = name; // attached in name order: the last one stays the active tensors
    }
    for (Json::ArrayIndex t = 0; t < values.size(); ++t)
    {
      for (Json::ArrayIndex k = 0; k < values[t].size(); ++k)
      {
        const double exact = values[t][k].asDouble();
        ASSERT_NEAR(array->GetComponent(t, static_cast<int>(k)), exact,
          1e-11 * std::max(1.0, std::fabs(exact)))
          << "tuple " << t << " component " << k;
      }
      // The first check compares with the slope of the interpolant and is tight; this one compares
      // with the analytic function, so the case supplies its own looser tolerance. Only component
      // 0 is looked at.
      if (c.isMember("finite_differences"))
      {
        const double slope = c["finite_differences"][name][t][0].asDouble();
        EXPECT_NEAR(array->GetComponent(t, 0), slope,
          c["derivative_check"].asDouble() * std::max(1.0, std::fabs(slope)));
      }
    }
  }
  if (!lastTensor.empty())
  {
    ASSERT_NE(output->GetPointData()->GetTensors(), nullptr);
    EXPECT_EQ(output->GetPointData()->GetTensors()->GetName(), lastTensor);
  }
}

/// The modes left out of a sum, or missing from it, are named once, a second pass included;
/// the other cases name none.
void CheckWarnedOnce(
  const Json::Value& c, Document* document, korvatest::DiagnosticsCapture& diagnostics)
{
  // Without this the second update would find nothing to do, and a warning repeated on each pass
  // would go unnoticed.
  document->Modified();
  if (c.get("time", -1).asInt() >= 0)
  {
    document->UpdateTimeStep(c["time_value"].asDouble());
  }
  else
  {
    document->Update();
  }
  // The capture was started before the first pass, so this text covers both passes.
  const std::string text = diagnostics.Text();
  for (const Json::Value& warning : c["warnings"])
  {
    const std::string expected = warning.asString();
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in:\n" << text;
    // First and last occurrence coincide exactly when the text appears once. Both are npos when it
    // is missing, which is why the line above checks for its presence separately.
    EXPECT_EQ(text.find(expected), text.rfind(expected)) << expected << " in:\n" << text;
  }
  // A case that lists no warnings must not produce either kind of message about modes.
  if (!c.isMember("warnings"))
  {
    EXPECT_EQ(text.find("has no mode"), std::string::npos) << text;
    EXPECT_EQ(text.find("left out"), std::string::npos) << text;
  }
}
}

// Every case: output type, every field at every output point, and the field data that reports
// the fixed values actually used and whether they were found.
TEST(Reconstruction, OutputsEqualTheExactSeparatedSums)
{
  Json::Value cases;
  {
    std::ifstream stream(DataPath("reconstruction_cases.json"));
    Json::CharReaderBuilder builder;
    std::string errors;
    ASSERT_TRUE(Json::parseFromStream(builder, stream, &cases, &errors)) << errors;
  }
  // Guards against an empty or cut-down case file, with which the loop below would pass without
  // testing much.
  ASSERT_GT(cases.size(), 10u);
  for (const Json::Value& c : cases)
  {
    SCOPED_TRACE("case " + c["name"].asString());
    // Created before the document so that messages from preparation and from the first pass are
    // both caught; CheckWarnedOnce reads the same capture at the end.
    korvatest::DiagnosticsCapture diagnostics;
    testing::internal::CaptureStdout();
    auto document = Reconstruct(c);
    const std::string printed = testing::internal::GetCapturedStdout();
    // Diagnostics go through VTK's messages, a position outside its grid once per pass.
    EXPECT_EQ(printed.find("Warning"), std::string::npos) << printed;
    // A mask of 1 means that the fixed values lie inside their grids, so no message is due;
    // otherwise there is exactly one.
    EXPECT_EQ(Occurrences(diagnostics.Text(), "is outside its grid"),
      c["point_mask"].asInt() == 1 ? 0u : 1u)
      << diagnostics.Text();
    if (c.get("references", false).asBool())
    {
      // Meshes shared through references are a file as it stands: no complaint, no fallback.
      EXPECT_EQ(diagnostics.Text(), "");
    }
    auto* output = vtkDataSet::SafeDownCast(document->GetOutputDataObject(0));
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->GetDataObjectType(), c["output_type"].asInt());
    if (c.isMember("dimensions"))
    {
      ExpectDimensions(c, output);
    }
    if (c.isMember("origin"))
    {
      // The image of evenly spaced lines starts at their first points, one step apart.
      auto* image = vtkImageData::SafeDownCast(output);
      ASSERT_NE(image, nullptr);
      // The arrays in the case may be shorter than three entries, so only the axes listed there
      // are compared.
      for (Json::ArrayIndex a = 0; a < c["origin"].size(); ++a)
      {
        EXPECT_DOUBLE_EQ(image->GetOrigin()[a], c["origin"][a].asDouble()) << "axis " << a;
        EXPECT_NEAR(image->GetSpacing()[a], c["spacing"][a].asDouble(), 1e-15) << "axis " << a;
      }
    }
    for (const std::string& name : c["fields"].getMemberNames())
    {
      CheckField(c, output, name);
      const bool points = c["fields"][name]["center"].asString() == "Node";
      // Point data and cell data are different classes, so one side is cast to their common base
      // to give the conditional a single type.
      korvatest::ExpectRangesAsVTKComputesThem((
        points ? static_cast<vtkDataSetAttributes*>(output->GetPointData()) : output->GetCellData())
                                                 ->GetArray(name.c_str()));
    }
    for (const std::string& name : c["expected_derivatives"].getMemberNames())
    {
      korvatest::ExpectRangesAsVTKComputesThem(output->GetPointData()->GetArray(name.c_str()));
    }
    auto* unstructured = vtkUnstructuredGrid::SafeDownCast(output);
    // The point checks apply to meshes combined from at least two space dimensions.
    if (unstructured && c["space"].size() >= 2)
    {
      // The points of a product mesh come with their ranges and bounds.
      vtkPoints* points = unstructured->GetPoints();
      korvatest::ExpectRangesAsVTKComputesThem(points->GetData());
      vtkNew<vtkPoints> fresh;
      // New vtkPoints hold floats by default. Matching the type first keeps double coordinates
      // from being rounded, which would make the exact comparison of bounds fail.
      fresh->SetDataType(points->GetDataType());
      fresh->DeepCopy(points);
      double bounds[6];
      double freshBounds[6];
      output->GetBounds(bounds);
      fresh->GetBounds(freshBounds);
      // Exact equality is meant: bounds delivered with the points must be the very numbers that
      // VTK computes from a fresh copy.
      for (int b = 0; b < 6; ++b)
      {
        EXPECT_EQ(bounds[b], freshBounds[b]) << "bound " << b;
      }
    }
    if (c.isMember("expected_derivatives"))
    {
      CheckDerivatives(c, output);
    }
    else
    {
      // A case that expects no derivatives must not get any; dU_dk serves as the sample name.
      EXPECT_EQ(output->GetPointData()->GetArray(("dU_d" + std::string("k")).c_str()), nullptr);
    }
    vtkFieldData* fieldData = output->GetFieldData();
    // Each entry holds a dimension, a coordinate within it and the value used. That value may
    // differ from the one asked for, as with the nearest grid value, and it must show both in the
    // field data and in the document's own position.
    for (const Json::Value& used : c["used"])
    {
      const std::string coordinate =
        document->GetNamesOfDimension(used[0].asInt(), used[1].asInt());
      vtkDataArray* array = fieldData->GetArray(coordinate.c_str());
      ASSERT_NE(array, nullptr) << coordinate;
      EXPECT_NEAR(array->GetTuple1(0), used[2].asDouble(), 1e-12) << coordinate;
      EXPECT_NEAR(document->GetPosOfEachDimension(used[0].asInt(), used[1].asInt()),
        used[2].asDouble(), 1e-12);
    }
    // The mask in the field data and PointFound report the same fact and are held to the same
    // expected value.
    vtkDataArray* mask = fieldData->GetArray("vtkValidPointMask");
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->GetTuple1(0), c["point_mask"].asDouble());
    EXPECT_EQ(document->PointFound(), c["point_mask"].asInt() == 1);
    if (c.get("time", -1).asInt() >= 0)
    {
      const int t = c["time"].asInt();
      // The time used is stored under the name of the time dimension's first coordinate, like the
      // other fixed values.
      vtkDataArray* time = fieldData->GetArray(document->GetNamesOfDimension(t, 0).c_str());
      ASSERT_NE(time, nullptr);
      EXPECT_DOUBLE_EQ(time->GetTuple1(0), c["used_time"].asDouble());
    }
    // Comes last because it runs another pass, after which the output and arrays fetched above may
    // no longer be the ones that were checked.
    CheckWarnedOnce(c, document, diagnostics);
  }
}

TEST(Reconstruction, FixedMovesReuseTheProductMeshAndHeavyData)
{
  auto document = vtkSmartPointer<Document>::New();
  document->SetFileName(DataPath("recon_lines_nearest.korva").c_str());
  ASSERT_TRUE(document->PrepareDocument());
  document->SetSpaceDims({ 0, 1 });
  document->Update();
  // The two pointers are kept to compare identity later: the product mesh depends on the space
  // dimensions 0 and 1, which do not change, and the grid of dimension 2 is only evaluated at
  // another position.
  vtkPoints* mesh = document->CachedPoints();
  vtkDataSet* grid = document->DataSetOf(2);
  auto* first = vtkDataSet::SafeDownCast(document->GetOutputDataObject(0));
  ASSERT_NE(first, nullptr);
  // The number is copied out now, because the next pass may write its results into the same array.
  const double before = first->GetPointData()->GetArray("U")->GetTuple1(5);

  // Only the position in dimension 2 moves, so neither the mesh nor the data read from the file
  // has a reason to be built again.
  document->SetPosOfEachDimension(2, 0, 4.0);
  document->Update();
  auto* second = vtkDataSet::SafeDownCast(document->GetOutputDataObject(0));
  EXPECT_EQ(document->CachedPoints(), mesh);
  EXPECT_EQ(document->DataSetOf(2), grid);
  // Shows that a new sum was really computed; reusing the mesh and the grid would prove nothing if
  // the pass had been skipped.
  EXPECT_NE(second->GetPointData()->GetArray("U")->GetTuple1(5), before);
  // The reused array's ranges are those of its new values.
  korvatest::ExpectRangesAsVTKComputesThem(second->GetPointData()->GetArray("U"));
}

TEST(Reconstruction, EachPassHonoursTheFixedPositionAndInterpolationItIsGiven)
{
  // One document through a series of passes, each against a new document given the same
  // choices: a position found in an earlier pass must not stand in for a new one.
  struct Step
  {
    double Position;
    bool Interpolate;
  };
  // The series returns to 2.4 after other positions, and changes only the interpolation at 2.75
  // and in the last step, so a stored result keyed on the position alone would be caught.
  const Step steps[] = { { 2.4, false }, { 4.0, false }, { 2.4, false }, { 2.75, true },
    { 2.75, false }, { 7.0, false }, { 2.4, false }, { 2.4, true } };
  // The document is handed back through a reference because ASSERT_TRUE returns without a value
  // and needs a function returning void.
  const auto open = [](vtkSmartPointer<Document>& document)
  {
    document = vtkSmartPointer<Document>::New();
    document->SetFileName(DataPath("recon_lines_interpolated.korva").c_str());
    ASSERT_TRUE(document->PrepareDocument());
    document->SetSpaceDims({ 0, 1 });
  };
  vtkSmartPointer<Document> moved;
  open(moved);
  for (const Step& step : steps)
  {
    SCOPED_TRACE("position " + std::to_string(step.Position) +
      (step.Interpolate ? " interpolated" : " nearest"));
    vtkSmartPointer<Document> fresh;
    // The comparison document is opened anew for each step and has no earlier pass to remember,
    // while the moved one carries the whole history.
    open(fresh);
    // Both documents get the same calls in the same order, which leaves the history as the only
    // difference between them.
    for (Document* document : { moved.Get(), fresh.Get() })
    {
      document->SetPosOfEachDimension(2, 0, step.Position);
      document->SetUseInterpolation(step.Interpolate);
      document->Update();
    }
    auto* got = vtkDataSet::SafeDownCast(moved->GetOutputDataObject(0));
    auto* expected = vtkDataSet::SafeDownCast(fresh->GetOutputDataObject(0));
    ASSERT_NE(got, nullptr);
    ASSERT_NE(expected, nullptr);
    korvatest::ExpectSamePointValues(got, expected, "U");
    // Positions, found flags and field data are compared exactly, since both documents do the same
    // arithmetic. A remembered position could show here even where the field values happen to
    // agree.
    EXPECT_EQ(moved->GetPosOfEachDimension(2, 0), fresh->GetPosOfEachDimension(2, 0));
    EXPECT_EQ(moved->PointFound(), fresh->PointFound());
    const std::string name = moved->GetNamesOfDimension(2, 0);
    EXPECT_EQ(got->GetFieldData()->GetArray(name.c_str())->GetTuple1(0),
      expected->GetFieldData()->GetArray(name.c_str())->GetTuple1(0));
  }
}
