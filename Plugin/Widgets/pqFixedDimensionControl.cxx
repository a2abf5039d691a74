/*
 * Keeps one number, its slider and its text field in step. Slider moves and finished text edits
 * arrive through queued connections, are converted to a double by the setval overloads and end in
 * setval(double), which stores, redraws and emits valChanged. setvalWithoutpush stores and redraws
 * with no notice, for values that come from the owner. Min and Max scale the slider both ways and
 * are mirrored in the validator, but changing them redraws nothing, so a caller follows with
 * updateDisplay or a new value.
 */
#include "pqFixedDimensionControl.h"

#include <QDoubleValidator>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace
{
/// Brings a typed number outside the range to its nearest end, so that the text field
/// shows the value in use instead of keeping text it ignores.
class ClampingValidator : public QDoubleValidator
{
public:
  using QDoubleValidator::QDoubleValidator;

  // QLineEdit calls this when editing ends on text the validator does not accept. With a range of
  // 0 to 1, "7" becomes "1"; text that is no number is left as typed.
  void fixup(QString& input) const override
  {
    bool isNumber = false;
    const double value = this->locale().toDouble(input, &isNumber);
    if (isNumber && this->bottom() <= this->top())
    {
      // Same format and precision as updateDisplay, so a clamped bound reads like any other shown
      // value.
      input = QString::number(std::max(this->bottom(), std::min(this->top(), value)), 'g', 8);
    }
  }
};
}

pqFixedDimensionControl::pqFixedDimensionControl(QObject* receiver)
  : Superclass()
  , NameLabel(new QLabel())
  , ValueEdit(new QLineEdit())
  , Validator(new ClampingValidator(this))
  , UnitLabel(new QLabel())
  , LabelGrid(new QGridLayout())
  , Slider(new QSlider(Qt::Horizontal))
{
  this->setObjectName("FixedDimensionControl");
  this->NameLabel->setObjectName("NameLabel");
  this->ValueEdit->setObjectName("ValueEdit");
  this->UnitLabel->setObjectName("UnitLabel");
  this->Slider->setObjectName("Slider");

  this->setSpacing(5);
  this->setContentsMargins(0, 0, 0, 0);
  this->LabelGrid->setContentsMargins(0, 0, 0, 0);
  this->NameLabel->setAlignment(Qt::AlignHCenter);
  this->UnitLabel->setAlignment(Qt::AlignHCenter);
  // The unit label stays hidden and outside the grid until setUnit gets its first non-empty text.
  this->UnitLabel->hide();
  this->LabelGrid->addWidget(this->NameLabel, 0, 0);
  this->insertLayout(0, this->LabelGrid);

  // Without tracking a drag reports each step through sliderMoved and the
  // release through valueChanged; the equality test in setval drops repeats.
  this->Slider->setTracking(false);
  this->Slider->setRange(0, SliderResolution);
  this->addWidget(this->Slider);

  this->Validator->setDecimals(10);
  this->Validator->setNotation(QDoubleValidator::ScientificNotation);
  this->Validator->setBottom(this->Min);
  this->Validator->setTop(this->Max);
  this->ValueEdit->setValidator(this->Validator);
  this->ValueEdit->setMaximumWidth(100);
  this->addWidget(this->ValueEdit);

  // Queued: the value is taken after the widget has finished its own handling.
  connect(this->Slider, SIGNAL(valueChanged(int)), this, SLOT(setval(int)), Qt::QueuedConnection);
  connect(this->Slider, SIGNAL(sliderMoved(int)), this, SLOT(setval(int)), Qt::QueuedConnection);
  connect(this->ValueEdit, SIGNAL(editingFinished()), this, SLOT(setval()), Qt::QueuedConnection);
  if (receiver)
  {
    // In the same thread this connection is direct, so the receiver's slot runs inside the emit in
    // setval(double), while the widgets' signals are still blocked.
    connect(this, SIGNAL(valChanged(double)), receiver, SLOT(FixedKORVADimsChangedSlot()),
      Qt::UniqueConnection);
  }
}

pqFixedDimensionControl::~pqFixedDimensionControl()
{
  // A layout does not own the widgets placed in it, so they are deleted here. LabelGrid is a child
  // layout and goes with this object.
  delete this->Slider;
  delete this->NameLabel;
  delete this->ValueEdit;
  delete this->Validator;
  delete this->UnitLabel;
}

void pqFixedDimensionControl::setName(const QString& name)
{
  this->NameLabel->setText(name);
}

QString pqFixedDimensionControl::name() const
{
  return this->NameLabel->text();
}

void pqFixedDimensionControl::setUnit(const QString& unit)
{
  if (unit.isEmpty())
  {
    return;
  }
  if (this->UnitLabel->isHidden())
  {
    this->LabelGrid->addWidget(this->UnitLabel, 1, 0);
    this->UnitLabel->show();
  }
  this->UnitLabel->setText(unit);
}

void pqFixedDimensionControl::setBottom(double bottom)
{
  this->Min = bottom;
  this->Validator->setBottom(bottom);
}

void pqFixedDimensionControl::setTop(double top)
{
  this->Max = top;
  this->Validator->setTop(top);
}

void pqFixedDimensionControl::alignLabels(const std::vector<pqFixedDimensionControl*>& controls)
{
  int width = 0;
  for (pqFixedDimensionControl* control : controls)
  {
    // Clears the width left by an earlier call, so that the column can shrink again. Natural
    // widths of 40 and 65 give both controls 65.
    control->LabelGrid->setColumnMinimumWidth(0, 0);
    width = std::max(width, control->LabelGrid->sizeHint().width());
  }
  for (pqFixedDimensionControl* control : controls)
  {
    control->LabelGrid->setColumnMinimumWidth(0, width);
  }
}

void pqFixedDimensionControl::updateDisplay()
{
  const double span = this->Max - this->Min;
  // A range of 0 to 2 with value 0.5 gives position 2500. An empty range puts the slider at 0
  // instead of dividing by zero.
  const double position = span != 0.0 ? (this->Value - this->Min) / span * SliderResolution : 0.0;
  // The slider holds whole steps only: on a range of 0 to 3, value 1 lands on 3333, which would
  // read back as 0.9999. Blocking the signals keeps that rounding out of Value.
  const bool sliderBlocked = this->Slider->blockSignals(true);
  const bool editBlocked = this->ValueEdit->blockSignals(true);
  this->ValueEdit->setText(QString::number(this->Value, 'g', 8));
  // QSlider clamps a value outside the range to its nearest end.
  this->Slider->setValue(static_cast<int>(
    std::trunc(std::max(-1.0 * SliderResolution, std::min(2.0 * SliderResolution, position)))));
  this->Slider->blockSignals(sliderBlocked);
  this->ValueEdit->blockSignals(editBlocked);
}

void pqFixedDimensionControl::setvalWithoutpush(double value)
{
  // No equality test here, so passing the current value still redraws, for example after the range
  // changed.
  this->Value = value;
  this->updateDisplay();
}

void pqFixedDimensionControl::setval()
{
  this->setval(this->ValueEdit->text());
}

void pqFixedDimensionControl::setval(const QString& text)
{
  this->setval(text.toDouble());
}

void pqFixedDimensionControl::setval(int sliderPosition)
{
  // The double factor comes first, so no integer division occurs: a range of 10 to 20 at position
  // 2500 gives 12.5.
  this->setval((this->Max - this->Min) * sliderPosition / SliderResolution + this->Min);
}

void pqFixedDimensionControl::setval(double value)
{
  if (value == this->Value)
  {
    return;
  }
  // Stored before the emit, so a receiver that calls value() reads the new number. It is not
  // clamped to Min and Max.
  this->Value = value;
  this->updateDisplay();
  // Blocked so that the owner's reaction cannot loop back through the widgets.
  const bool sliderBlocked = this->Slider->blockSignals(true);
  // The previous blocking state is kept and restored afterwards, so a block set by a caller
  // survives this call.
  const bool editBlocked = this->ValueEdit->blockSignals(true);
  Q_EMIT this->valChanged(this->Value);
  this->Slider->blockSignals(sliderBlocked);
  this->ValueEdit->blockSignals(editBlocked);
}
