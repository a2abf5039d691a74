#ifndef pqKORVASync_h
#define pqKORVASync_h

#include <QDockWidget>

#include <memory>
#include <vector>

class pqPipelineSource;
class vtkSMProxy;
struct pqKORVACoordinate;

/// Dock "KORVA Sync": one fixed-dimension control per distinct fixed
/// coordinate name over all KORVA sources, driving every source that has a
/// coordinate of that name while "Sync Fixed Dimensions" is checked.
class pqKORVASync : public QDockWidget
{
  Q_OBJECT
  typedef QDockWidget Superclass;

public:
  explicit pqKORVASync(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~pqKORVASync() override;

protected Q_SLOTS:
  /// Null source: full rebuild, dropping names no usable source has fixed.
  /// One source: adds its names, widens ranges, then pushes all values.
  void updateSliders(pqPipelineSource* source = nullptr);
  /// Sets every control's value on every usable source with that name.
  void FixedKORVADimsChangedSlot();
  void ConnectSource(pqPipelineSource* source);
  /// Follows a source's update once the update in progress is over.
  void FollowUpdate(pqPipelineSource* source);
  /// Drops every control: the sources they stood for are gone.
  void ForgetSources();
  /// Hides the dock while fewer than two KORVA sources exist.
  void HideWhileAlone();
  void OnInteraction();
  void OffInteraction();

private:
  Q_DISABLE_COPY(pqKORVASync)

  /// Widens the control of the coordinate's name to its range, or adds one; keep marks the
  /// controls some source still has. True when a control was added or took the source's value.
  bool FollowCoordinate(vtkSMProxy* proxy, const pqKORVACoordinate& coordinate, bool sourceLeads,
    std::vector<bool>& keep);
  void DropControlsNotKept(const std::vector<bool>& keep);
  static int KORVASourceCount();

  class pqInternals;
  std::unique_ptr<pqInternals> Internals;
};

#endif
