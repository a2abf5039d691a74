#ifndef pqRecoveredSources_h
#define pqRecoveredSources_h

#include <QObject>

#include <set>

class pqPipelineSource;
class pqServerManagerModelItem;

/// Shows in the active view a KORVA source that its first Apply could not show (the run failed:
/// a heavy file missing, a file cut short) once a later Apply finds it readable. ParaView's
/// Apply shows only the sources applied for the first time; a source without a representation
/// is never asked for its data again, so without this it stays empty after the file is fixed.
class pqRecoveredSources : public QObject
{
  Q_OBJECT
  typedef QObject Superclass;

public:
  pqRecoveredSources(QObject* parent = nullptr);
  ~pqRecoveredSources() override;

private Q_SLOTS:
  void FollowState(pqServerManagerModelItem* item);
  void Forget(pqPipelineSource* source);

private:
  Q_DISABLE_COPY(pqRecoveredSources)

  /// Sources applied once: the next Apply is theirs to show.
  std::set<pqPipelineSource*> Applied;
};

#endif
