#ifndef pqOnBlockDefaults_h
#define pqOnBlockDefaults_h

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QVector>

class pqPipelineSource;
class vtkObject;

/// Starts the plane of Slice and Clip On Block at the centre of the blocks they filter, and the
/// subset of Extract Subset On Block at those blocks' whole extent, as ParaView's own filters
/// start on their whole input: the blocks of a KORVA file lie far apart, so the input's centre
/// may miss the chosen block. A value the user has changed since it was set is kept.
class pqOnBlockDefaults : public QObject
{
  Q_OBJECT
  typedef QObject Superclass;

public:
  pqOnBlockDefaults(QObject* parent = nullptr);
  ~pqOnBlockDefaults() override;

private Q_SLOTS:
  void Watch(pqPipelineSource* source);
  void Forget(pqPipelineSource* source);
  void BlocksChosen(vtkObject* property);

private:
  Q_DISABLE_COPY(pqOnBlockDefaults)

  struct Defaults
  {
    QPointer<pqPipelineSource> Source;
    QVector<double> Origin; ///< the plane's origin last set here (or at creation)
    QVector<double> Extent; ///< the subset last set here (or at creation)
  };
  /// By the "BlockIndices" property of each watched filter.
  QMap<vtkObject*, Defaults> Watched;
};

#endif
