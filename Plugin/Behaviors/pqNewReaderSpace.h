#ifndef pqNewReaderSpace_h
#define pqNewReaderSpace_h

#include <QObject>

class pqPipelineSource;

/// Gives a KORVA reader opened in the application's window its KORVA dim with the most
/// coordinates as visualization space, so that its first Apply shows a mesh. Readers made from Python or
/// restored from a state file do not pass through the window's object builder and keep their
/// values.
class pqNewReaderSpace : public QObject
{
  Q_OBJECT
  typedef QObject Superclass;

public:
  pqNewReaderSpace(QObject* parent = nullptr);
  ~pqNewReaderSpace() override;

public Q_SLOTS:
  void TickLargestKORVADim(pqPipelineSource* reader);

private:
  Q_DISABLE_COPY(pqNewReaderSpace)
};

#endif
