// Times the reconstruction of one KORVA file through vtkKORVADocument.
//
//   korva_bench FILE.korva --space D[,D...] [--fixed D,L,VALUE]... [--move D,L,VALUE]...
//               [--repeat-move N] [--repeat-first N] [--field NAME] [--reupdate] [--threads N]
//
// Step 1 ("first"): open the file and run the first update (read the heavy data, build the
// visualization-space mesh, reconstruct). Step 2 ("move"): change the fixed values given by
// --move and update again (reconstruction only). With --reupdate and no --move, step 2 marks the
// document modified and updates again without changing anything. --repeat-move N does step 2
// N times, going back to the previous values (untimed) in between, and reports the best time
// (move_s) and that of the first (move_first_s); the move checksums are those of the last one.
// --repeat-first N does step 1 N times in this process, each time in a new document (the one
// before deleted first), and reports the best (first_update_s) and the first, in a process that
// has not opened a file yet (first_update_cold_s); step 2 then runs on the last document.
// --threads N sets the reconstruction threads of the settings (0, the default, all cores).
//
// Prints one JSON line: wall times, peak resident memory after each step (VmHWM; it is reset
// after step 1 when the kernel allows it, so the move peak is the move's own), the number of
// output points and checksums of the output point array: its sum and the sum of
// value * (1 + x + 2 y + 3 z) over the output points, both accumulated in double.
#include "vtkKORVADocument.h"
#include "vtkKORVAGeneralSettings.h"

#include "vtkDataArray.h"
#include "vtkDataObject.h"
#include "vtkDataSet.h"
#include "vtkNew.h"
#include "vtkPointData.h"
#include "vtkSmartPointer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
struct Position
{
  int KorvaDim;
  int Dim;
  double Value;
};

long StatusKb(const char* key)
{
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(status, line))
  {
    if (line.compare(0, prefix.size(), prefix) == 0)
    {
      return std::atol(line.c_str() + prefix.size());
    }
  }
  return -1;
}

/// Reset VmHWM to the current resident size; false where the kernel does not allow it.
bool ResetPeak()
{
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

double Seconds(std::chrono::steady_clock::time_point start)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

[[noreturn]] void Usage(const std::string& why)
{
  std::cerr << "korva_bench: " << why << "\n"
            << "usage: korva_bench FILE.korva --space D[,D...] [--fixed D,L,VALUE]...\n"
            << "                   [--move D,L,VALUE]... [--repeat-move N] [--repeat-first N]\n"
            << "                   [--field NAME] [--reupdate]\n"
            << "                   [--threads N]\n";
  std::exit(2);
}

std::vector<std::string> Split(const std::string& text)
{
  std::vector<std::string> parts;
  std::stringstream stream(text);
  std::string part;
  while (std::getline(stream, part, ','))
  {
    parts.push_back(part);
  }
  return parts;
}

Position ParsePosition(const std::string& text)
{
  const std::vector<std::string> parts = Split(text);
  if (parts.size() != 3)
  {
    Usage("expected D,L,VALUE, got '" + text + "'");
  }
  try
  {
    return { std::stoi(parts[0]), std::stoi(parts[1]), std::stod(parts[2]) };
  }
  catch (const std::exception&)
  {
    Usage("expected D,L,VALUE, got '" + text + "'");
  }
}

struct Checksum
{
  vtkIdType Points = 0;
  int Components = 0;
  std::string Type = "none";
  double Sum = 0.0;
  double Weighted = 0.0;
  bool Finite = true;
};

Checksum Summarize(vtkKORVADocument* document, const std::string& field)
{
  Checksum c;
  auto* output = vtkDataSet::SafeDownCast(document->GetOutputDataObject(0));
  if (!output)
  {
    return c;
  }
  c.Points = output->GetNumberOfPoints();
  vtkDataArray* array = output->GetPointData()->GetArray(field.c_str());
  if (!array)
  {
    return c;
  }
  c.Type = array->GetDataTypeAsString();
  c.Components = array->GetNumberOfComponents();
  const vtkIdType tuples = array->GetNumberOfTuples();
  double p[3];
  for (vtkIdType t = 0; t < tuples; ++t)
  {
    output->GetPoint(t, p);
    const double weight = 1.0 + p[0] + 2.0 * p[1] + 3.0 * p[2];
    for (int k = 0; k < c.Components; ++k)
    {
      const double v = array->GetComponent(t, k);
      c.Sum += v;
      c.Weighted += v * weight;
    }
  }
  c.Finite = std::isfinite(c.Sum) && std::isfinite(c.Weighted);
  return c;
}

std::string Escaped(const std::string& text)
{
  std::string escaped;
  for (const char ch : text)
  {
    if (ch == '"' || ch == '\\')
    {
      escaped += '\\';
    }
    escaped += ch;
  }
  return escaped;
}

std::string Json(const Checksum& c, const std::string& prefix)
{
  char buffer[512];
  std::snprintf(buffer, sizeof(buffer),
    "\"%spoints\": %lld, \"%scomponents\": %d, \"%stype\": \"%s\", \"%ssum\": %.17g, "
    "\"%sweighted_sum\": %.17g",
    prefix.c_str(), static_cast<long long>(c.Points), prefix.c_str(), c.Components, prefix.c_str(),
    c.Type.c_str(), prefix.c_str(), c.Finite ? c.Sum : 0.0, prefix.c_str(),
    c.Finite ? c.Weighted : 0.0);
  return buffer;
}
}

int main(int argc, char* argv[])
{
  std::string file;
  std::string field = "U";
  std::vector<int> space;
  std::vector<Position> fixed;
  std::vector<Position> moves;
  bool reupdate = false;
  int repeatMove = 1;
  int repeatFirst = 1;
  for (int i = 1; i < argc; ++i)
  {
    const std::string arg = argv[i];
    const auto value = [&]() -> std::string
    {
      if (i + 1 >= argc)
      {
        Usage(arg + " needs a value");
      }
      return argv[++i];
    };
    if (arg == "--space")
    {
      for (const std::string& d : Split(value()))
      {
        space.push_back(std::atoi(d.c_str()));
      }
    }
    else if (arg == "--fixed")
    {
      fixed.push_back(ParsePosition(value()));
    }
    else if (arg == "--move")
    {
      moves.push_back(ParsePosition(value()));
    }
    else if (arg == "--field")
    {
      field = value();
    }
    else if (arg == "--repeat-move")
    {
      repeatMove = std::atoi(value().c_str());
      if (repeatMove < 1)
      {
        Usage("--repeat-move needs a count of at least 1");
      }
    }
    else if (arg == "--repeat-first")
    {
      repeatFirst = std::atoi(value().c_str());
      if (repeatFirst < 1)
      {
        Usage("--repeat-first needs a count of at least 1");
      }
    }
    else if (arg == "--reupdate")
    {
      reupdate = true;
    }
    else if (arg == "--threads")
    {
      const int threads = std::atoi(value().c_str());
      if (threads < 0)
      {
        Usage("--threads needs a count of at least 0");
      }
      vtkKORVAGeneralSettings::GetInstance()->SetReconstructionThreads(threads);
    }
    else if (!arg.empty() && arg[0] == '-')
    {
      Usage("unknown option " + arg);
    }
    else if (file.empty())
    {
      file = arg;
    }
    else
    {
      Usage("more than one file");
    }
  }
  if (file.empty() || space.empty())
  {
    Usage("a file and --space are required");
  }

  // Given as an absolute path, so that the heavy-data files named in it are found beside it.
  file = std::filesystem::absolute(file).lexically_normal().string();
  vtkKORVADocumentBaseStructure::QUITE = true;
  const long baseRss = StatusKb("VmRSS");

  // Each first update opens the file in a new document; the one before is gone by then.
  vtkSmartPointer<vtkKORVADocument> document;
  double prepareSeconds = 0.0;
  double firstSeconds = 0.0;
  double coldSeconds = 0.0;
  int korvaDims = 0;
  const auto checkDim = [&](int d)
  {
    if (d < 0 || d >= korvaDims)
    {
      Usage("KORVA dim " + std::to_string(d) + " out of range (file has " +
        std::to_string(korvaDims) + ")");
    }
  };
  for (int r = 0; r < repeatFirst; ++r)
  {
    document = nullptr;
    const auto start = std::chrono::steady_clock::now();
    document = vtkSmartPointer<vtkKORVADocument>::New();
    document->SetFileName(file.c_str());
    if (!document->PrepareDocument())
    {
      std::cerr << "korva_bench: cannot open " << file << "\n";
      return 1;
    }
    const double prepared = Seconds(start);
    korvaDims = document->GetNumberOfKORVADims();
    for (int d : space)
    {
      checkDim(d);
      document->GetActiveKORVADimsForSpace()[d] = 1;
    }
    for (const Position& p : fixed)
    {
      checkDim(p.KorvaDim);
      document->SetPosOfEachDimension(p.KorvaDim, p.Dim, p.Value);
    }
    document->Modified();
    document->Update();
    const double seconds = Seconds(start);
    coldSeconds = r == 0 ? seconds : coldSeconds;
    if (r == 0 || seconds < firstSeconds)
    {
      firstSeconds = seconds;
      prepareSeconds = prepared;
    }
  }
  const long firstPeak = StatusKb("VmHWM");
  const long firstRss = StatusKb("VmRSS");
  const bool firstFound = document->PointFound();
  const Checksum first = Summarize(document, field);

  std::ostringstream out;
  out << "{\"file\": \"" << Escaped(file) << "\", \"korva_dims\": " << korvaDims
      << ", \"base_rss_kb\": " << baseRss << ", \"prepare_s\": " << prepareSeconds
      << ", \"first_update_s\": " << firstSeconds << ", \"first_update_cold_s\": " << coldSeconds
      << ", \"first_repetitions\": " << repeatFirst << ", \"first_peak_rss_kb\": " << firstPeak
      << ", \"first_rss_kb\": " << firstRss
      << ", \"first_found\": " << (firstFound ? "true" : "false") << ", " << Json(first, "first_");

  if (!moves.empty() || reupdate)
  {
    std::vector<Position> back;
    for (const Position& p : moves)
    {
      checkDim(p.KorvaDim);
      back.push_back({ p.KorvaDim, p.Dim, document->GetPosOfEachDimension(p.KorvaDim, p.Dim) });
    }
    const auto apply = [&](const std::vector<Position>& positions)
    {
      for (const Position& p : positions)
      {
        document->SetPosOfEachDimension(p.KorvaDim, p.Dim, p.Value);
      }
      if (positions.empty())
      {
        document->Modified();
      }
      document->Update();
    };
    const bool reset = ResetPeak();
    double moveSeconds = 0.0;
    double firstMoveSeconds = 0.0;
    for (int r = 0; r < repeatMove; ++r)
    {
      if (r > 0)
      {
        apply(back);
      }
      const auto moveStart = std::chrono::steady_clock::now();
      apply(moves);
      const double seconds = Seconds(moveStart);
      firstMoveSeconds = r == 0 ? seconds : firstMoveSeconds;
      moveSeconds = r == 0 ? seconds : std::min(moveSeconds, seconds);
    }
    const long movePeak = StatusKb("VmHWM");
    const Checksum moved = Summarize(document, field);
    out << ", \"move_kind\": \"" << (moves.empty() ? "reupdate" : "move") << "\""
        << ", \"move_s\": " << moveSeconds << ", \"move_first_s\": " << firstMoveSeconds
        << ", \"move_repetitions\": " << repeatMove << ", \"move_peak_rss_kb\": " << movePeak
        << ", \"peak_reset\": " << (reset ? "true" : "false")
        << ", \"move_found\": " << (document->PointFound() ? "true" : "false") << ", "
        << Json(moved, "move_");
  }
  out << "}";
  std::cout << out.str() << std::endl;
  return first.Type == "none" ? 1 : 0;
}
