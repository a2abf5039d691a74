/**
 * @class   vtkKORVAWriter
 * @brief   writes a data set, or one data set per KORVA dim of a composite, as a KORVA file
 *
 * The file is an XDMF 2 document written with the Xdmf2 library: one uniform
 * grid per data set, named PGD1, PGD2, ... in writing order, carrying the
 * "Dims", "Dim<i>" and "Unit<i>" Information elements taken from the data
 * set's "AxisTitleForX/Y/Z" field data (the reader's raw output has them),
 * its topology, geometry, cell arrays and point arrays. Arrays above the
 * light-data limit go to an HDF5 file beside the file (same name, ".h5"),
 * under one group per grid named like the grid.
 *
 * Write() returns 0, and leaves no file of its own behind, when the input or
 * one of its blocks is not a data set, a mesh cannot be expressed in XDMF,
 * or the file cannot be written. Both files are written under temporary
 * names beside the target and replace an earlier pair only once complete:
 * a failed write leaves an earlier file and its heavy data as they were.
 */

#ifndef vtkKORVAWriter_h
#define vtkKORVAWriter_h

#include "KORVAWriterModule.h" // for export macro
#include "vtkXdmfWriter.h"

#include <memory> // for std::unique_ptr
#include <string> // for std::string

class KORVAWRITER_EXPORT vtkKORVAWriter : public vtkXdmfWriter
{
public:
  static vtkKORVAWriter* New();
  vtkTypeMacro(vtkKORVAWriter, vtkXdmfWriter);
  void PrintSelf(ostream& os, vtkIndent indent) override;

  /// A pass that throws (memory exhausted, a library error) fails with an error instead.
  vtkTypeBool ProcessRequest(
    vtkInformation* request, vtkInformationVector** inInfo, vtkInformationVector* outInfo) override;

  /// Also names the heavy-data file after it (".h5" replacing the extension).
  void SetFileName(VTK_FILEPATH const char* name) override;

  /// On: every array inline as XML text (the default). Off: arrays above 100 values in HDF5.
  virtual void SetASCII(bool ascii);

  /// 1 when the whole file was written, 0 otherwise (with an error).
  int Write() override;

protected:
  vtkKORVAWriter();
  ~vtkKORVAWriter() override;

  int RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;
  int WriteCompositeDataSet(vtkCompositeDataSet* dobj, xdmf2::XdmfGrid* grid) override;
  int WriteAtomicDataSet(vtkDataObject* dobj, xdmf2::XdmfGrid* grid) override;
  int CreateTopology(vtkDataSet* ds, xdmf2::XdmfGrid* grid, vtkIdType PDims[3], vtkIdType CDims[3],
    vtkIdType& PRank, vtkIdType& CRank, void* staticdata) override;

  /// Number given to the next grid written; restarts at 1 with every Write.
  int GridCounter = 1;

private:
  vtkKORVAWriter(const vtkKORVAWriter&) = delete;
  void operator=(const vtkKORVAWriter&) = delete;

  /// The whole write; Write() runs it with exceptions turned into an error.
  int WriteFiles();
  /// The built document as the text of the file; false when it cannot be made.
  bool Serialize(std::string& text);
  vtkDataSet* WithNamedGeometry(vtkDataSet* ds);
  void WriteInformation(vtkDataSet* ds, xdmf2::XdmfGrid* grid);
  /// Structured topologies keep the point and cell ranks of 3 they are given.
  bool WriteStructuredTopology(
    vtkDataSet* ds, xdmf2::XdmfTopology* topology, vtkIdType PDims[3], vtkIdType CDims[3]);
  bool WriteCellTopology(vtkDataSet* ds, xdmf2::XdmfTopology* topology, const char* heavyName);
  xdmf2::XdmfGrid* NewDomainGrid();

  struct Internals;
  std::unique_ptr<Internals> Internal;
  /// Set by any part of a write that could not be completed.
  bool WriteFailed = false;
};

#endif
