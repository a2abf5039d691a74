#ifndef pqAboutKORVATOOLSStarter_h
#define pqAboutKORVATOOLSStarter_h

#include <QObject>

class pqAxesLabels;
class pqNewReaderSpace;
class pqOnBlockDefaults;
class pqRecoveredSources;
class pqPostFilters;

/// Holds the client behaviours of the plug-in from client start-up to shut-down.
class pqAboutKORVATOOLSStarter : public QObject
{
  Q_OBJECT
  typedef QObject Superclass;

public:
  pqAboutKORVATOOLSStarter(QObject* parent = nullptr);
  ~pqAboutKORVATOOLSStarter() override;

  /// Creates the axes-label, the post-reconstruction and the new-reader behaviour.
  void startup();
  /// Deletes the behaviours: from then on they no longer react.
  void shutdown();

private:
  Q_DISABLE_COPY(pqAboutKORVATOOLSStarter)

  pqAxesLabels* AxesLabels = nullptr;
  pqPostFilters* PostFilters = nullptr;
  pqNewReaderSpace* NewReaderSpace = nullptr;
  pqRecoveredSources* RecoveredSources = nullptr;
  pqOnBlockDefaults* OnBlockDefaults = nullptr;
};

#endif
