#ifndef pqNewReaderSpace_h
#define pqNewReaderSpace_h

#include <QList>
#include <QObject>
#include <QPointer>

class pqPipelineSource;

/// Gives a KORVA reader opened in the application's window its KORVA dim with the most
/// coordinates as visualization space, so that its first Apply shows a mesh. Readers made from
/// Python or restored from a state file do not pass through the window's object builder and keep
/// their values. A reader whose file could not be read describes no KORVA dim: it gets its space
/// when a reload describes them.
class pqNewReaderSpace : public QObject
{
  Q_OBJECT
  typedef QObject Superclass;

public:
  pqNewReaderSpace(QObject* parent = nullptr);
  ~pqNewReaderSpace() override;

public Q_SLOTS:
  void TickLargestKORVADim(pqPipelineSource* reader);

private Q_SLOTS:
  /// Gives their space to the readers that waited for a description and now have one.
  void TickDescribedReaders();

private:
  Q_DISABLE_COPY(pqNewReaderSpace)

  /// Readers opened while their file could not be read.
  QList<QPointer<pqPipelineSource>> Waiting;
};

#endif
