#ifndef pqAxesLabels_h
#define pqAxesLabels_h

#include <QHash>
#include <QObject>
#include <QStringList>

class pqPipelineSource;
class pqView;
class vtkObject;
class vtkPVAxesActor;
class vtkPVRenderView;

/// Names the orientation axes of the active render view after the space coordinates of
/// the visible KORVA sources, while "KorvaSettings.UpdateOrientationAxesLabels" is true.
class pqAxesLabels : public QObject
{
  Q_OBJECT
  typedef QObject Superclass;

public:
  pqAxesLabels(QObject* parent = nullptr);
  ~pqAxesLabels() override;

  /// The view's orientation triad, which lives in its own renderer of the view's window; null
  /// while the axes are hidden (or without a view).
  static vtkPVAxesActor* OrientationAxes(vtkPVRenderView* renderView);

public Q_SLOTS:
  void axisLabelUpdate();
  void ConnectSource(pqPipelineSource* source);

private Q_SLOTS:
  void ConnectView(pqView* view);
  void ForgetView(pqView* view);
  void ViewPropertyUpdated(vtkObject*, unsigned long, void* propertyName);

private:
  Q_DISABLE_COPY(pqAxesLabels)

  /// The labels last given to each view's triad: only a change is rendered.
  QHash<pqView*, QStringList> Shown;
};

#endif
