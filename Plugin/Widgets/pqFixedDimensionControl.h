#ifndef pqFixedDimensionControl_h
#define pqFixedDimensionControl_h

#include <QHBoxLayout>

#include <vector>

class QDoubleValidator;
class QGridLayout;
class QLabel;
class QLineEdit;
class QSlider;
class QString;

/// Slider and text field editing the value of one fixed coordinate.
///
/// A layout, not a widget: its owner adds it with addLayout() and tags it
/// with the KORVA dim and coordinate it stands for. It knows nothing of
/// proxies; it tells the receiver's FixedKORVADimsChangedSlot() of every
/// user change and lets its owner set values with or without that notice.
class pqFixedDimensionControl : public QHBoxLayout
{
  Q_OBJECT
  typedef QHBoxLayout Superclass;
  // Lets ParaView's property links read and show the value; writing through
  // it never notifies, so a value coming from the proxy is not sent back.
  Q_PROPERTY(double val READ value WRITE setvalWithoutpush NOTIFY valChanged)

public:
  /// Slider positions run from 0 to this resolution.
  static constexpr int SliderResolution = 10000;

  explicit pqFixedDimensionControl(QObject* receiver);
  ~pqFixedDimensionControl() override;

  int KORVADimIndex = 0;
  int CoordIndex = 0;

  void setName(const QString& name);
  /// An empty unit leaves the unit label hidden.
  void setUnit(const QString& unit);
  void setBottom(double bottom);
  void setTop(double top);
  /// Shows the value in the text field and on the slider, without signals.
  void updateDisplay();
  /// Gives the name and unit column of every control the width of the widest, so that the
  /// sliders of a list start at one place.
  static void alignLabels(const std::vector<pqFixedDimensionControl*>& controls);

  double value() const { return this->Value; }
  double bottom() const { return this->Min; }
  double top() const { return this->Max; }
  QString name() const;

  QSlider* slider() const { return this->Slider; }
  QLineEdit* valueEdit() const { return this->ValueEdit; }
  QLabel* unitLabel() const { return this->UnitLabel; }

Q_SIGNALS:
  void valChanged(double value);

public Q_SLOTS:
  /// Shows a value (from the server) without notifying the owner.
  void setvalWithoutpush(double value);
  void setval();
  void setval(const QString& text);
  void setval(double value);
  void setval(int sliderPosition);

private:
  Q_DISABLE_COPY(pqFixedDimensionControl)

  double Min = 0.0;
  double Max = 1.0;
  double Value = 0.5;
  QLabel* NameLabel;
  QLineEdit* ValueEdit;
  QDoubleValidator* Validator;
  QLabel* UnitLabel;
  QGridLayout* LabelGrid;
  QSlider* Slider;
};

#endif
