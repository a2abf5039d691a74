#ifndef pqAboutKORVATOOLSStarter_h
#define pqAboutKORVATOOLSStarter_h

#include <QObject>

class pqAxesLabels;
class pqPostFilters;

/// Holds the client behaviours of the plug-in from client start-up to shut-down.
class pqAboutKORVATOOLSStarter : public QObject
{
  Q_OBJECT
  typedef QObject Superclass;

public:
  pqAboutKORVATOOLSStarter(QObject* parent = nullptr);
  ~pqAboutKORVATOOLSStarter() override;

  /// Creates the axes-label and then the post-reconstruction behaviour.
  void startup();
  /// Deletes both behaviours: from then on they no longer react.
  void shutdown();

  pqAxesLabels* axesLabels() const { return this->AxesLabels; }
  pqPostFilters* postFilters() const { return this->PostFilters; }

private:
  Q_DISABLE_COPY(pqAboutKORVATOOLSStarter)

  pqAxesLabels* AxesLabels = nullptr;
  pqPostFilters* PostFilters = nullptr;
};

#endif
