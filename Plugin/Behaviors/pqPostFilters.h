#ifndef pqPostFilters_h
#define pqPostFilters_h

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>

class pqPipelineSource;

/// Adds the "Mapping" calculator, a "Threshold" and an "AnnotateFieldData" below every
/// KORVA source, at its first data update and at the first update after its space changed, as
/// the "KorvaSettings" switches allow; a filter already there is not made twice. The
/// filters are applied with their source: shown where it is shown, nothing left pending. Sources
/// restored from a state file already bring their filters and get none.
class pqPostFilters : public QObject
{
  Q_OBJECT
  typedef QObject Superclass;

public:
  /// A point array as the calculator sees it.
  struct MappingArray
  {
    QString Name;
    int NumberOfComponents;
  };

  pqPostFilters(QObject* parent = nullptr);
  ~pqPostFilters() override;

  /// True for point arrays named "mapp..." (any case).
  static bool IsMappingArray(const QString& name);
  /// True for cell arrays named "indi..." (any case).
  static bool IsIndicatorArray(const QString& name);
  /// Function text of the "Mapping" calculator for the mapping arrays of an output and its
  /// space coordinate names; empty when no term uses a mapping array.
  static QString MappingFunction(
    const QVector<MappingArray>& mappingArrays, const QStringList& spaceNames);
  /// An array name as the calculator's parser needs it: quoted unless it is a plain
  /// identifier; empty when it cannot be quoted safely.
  static QString CalculatorOperand(const QString& name);

public Q_SLOTS:
  void ConnectSource(pqPipelineSource* source);
  void SetMappAndThredhold(pqPipelineSource* source);

private Q_SLOTS:
  /// Shows the filters made for a source in the views that show it, once its own apply has
  /// finished (the camera is reset for the source alone), and marks them applied.
  void ShowCreatedFilters();
  void Forget(pqPipelineSource* source);

private:
  Q_DISABLE_COPY(pqPostFilters)

  pqPipelineSource* CreateMapping(pqPipelineSource* source);
  pqPipelineSource* CreateThreshold(pqPipelineSource* source, pqPipelineSource* input);

  /// A source and the filters made below it, waiting to be shown.
  struct CreatedFilters
  {
    QPointer<pqPipelineSource> Source;
    QList<QPointer<pqPipelineSource>> Filters;
  };
  QList<CreatedFilters> PendingShows;
  /// Per source, the space choice its filters were last looked for with.
  QHash<pqPipelineSource*, QString> RunSpaces;

  int MappingSetting = 0;
  int ThresholdSetting = 0;
  int AnnotateSetting = 0;
};

#endif
