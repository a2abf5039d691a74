#include "KORVATestData.h"

#include "vtkOutputWindow.h"
#include "vtksys/SystemTools.hxx"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace korvatest
{
std::string DataPath(const std::string& name)
{
  const char* folder = std::getenv("KORVA_TEST_DATA");
  EXPECT_NE(folder, nullptr) << "KORVA_TEST_DATA is not set";
  return std::string(folder ? folder : ".") + "/" + name;
}

Json::Value Metadata(const std::string& name)
{
  std::ifstream stream(DataPath(name) + ".json");
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  EXPECT_TRUE(Json::parseFromStream(builder, stream, &root, &errors)) << name << ": " << errors;
  return root;
}

std::vector<Json::Value> GridsInReaderOrder(const Json::Value& metadata)
{
  std::vector<Json::Value> grids;
  for (const Json::Value& index : metadata["xdmf3_order"])
  {
    grids.push_back(metadata["grids"][index.asInt()]);
  }
  return grids;
}

std::string ScratchPath(const std::string& name)
{
  const std::string folder = DataPath("scratch");
  vtksys::SystemTools::MakeDirectory(folder);
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string prefix = test ? std::string(test->test_suite_name()) + "_" + test->name() : "t";
  for (char& c : prefix)
  {
    if (c == '/')
    {
      c = '_';
    }
  }
  return folder + "/" + prefix + "_" + name;
}

void WriteText(const std::string& path, const std::string& text)
{
  std::ofstream stream(path, std::ios::binary);
  stream << text;
}

std::string ReadText(const std::string& path)
{
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

DiagnosticsCapture::DiagnosticsCapture()
{
  vtkOutputWindow::SetInstance(this->Window);
}

DiagnosticsCapture::~DiagnosticsCapture()
{
  vtkOutputWindow::SetInstance(nullptr);
}

std::string DiagnosticsCapture::Text()
{
  return this->Window->GetOutput();
}
}
