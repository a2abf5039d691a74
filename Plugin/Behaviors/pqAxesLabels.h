#ifndef pqAxesLabels_h
#define pqAxesLabels_h

#include <QObject>

class pqPipelineSource;

/// Names the orientation axes of the active render view after the space coordinates of
/// the visible KORVA sources, while "KorvaSettings.UpdateOrientationAxesLabels" is true.
class pqAxesLabels : public QObject
{
  Q_OBJECT
  typedef QObject Superclass;

public:
  pqAxesLabels(QObject* parent = nullptr);
  ~pqAxesLabels() override;

public Q_SLOTS:
  void axisLabelUpdate();
  void ConnectSource(pqPipelineSource* source);

private:
  Q_DISABLE_COPY(pqAxesLabels)
};

#endif
