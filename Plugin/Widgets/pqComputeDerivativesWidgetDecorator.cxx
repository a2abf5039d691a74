/*
 * Ties the visibility of one property widget to the UseInterpolation property on the same proxy.
 * The constructor forwards unchecked edits of that property as visibilityChanged, canShowWidget
 * answers from the unchecked value at that moment, and the destructor removes the observer.
 */
#include "pqComputeDerivativesWidgetDecorator.h"

#include "pqCoreUtilities.h"
#include "pqPropertyWidget.h"
#include "vtkCommand.h"
#include "vtkSMProperty.h"
#include "vtkSMProxy.h"
#include "vtkSMUncheckedPropertyHelper.h"

#include <QtDebug>

namespace
{
// Gives null when the widget, its proxy or the property is absent, so callers need a single check.
vtkSMProperty* UseInterpolation(pqPropertyWidget* widget)
{
  vtkSMProxy* smproxy = widget ? widget->proxy() : nullptr;
  return smproxy ? smproxy->GetProperty("UseInterpolation") : nullptr;
}
}

pqComputeDerivativesWidgetDecorator::pqComputeDerivativesWidgetDecorator(
  vtkPVXMLElement* config, pqPropertyWidget* parentObject)
  : Superclass(config, parentObject)
{
  vtkSMProperty* observed = UseInterpolation(parentObject);
  if (!observed)
  {
    qDebug() << "Could not locate property named 'UseInterpolation'. "
                "pqComputeDerivativesWidgetDecorator will have no effect.";
    return;
  }
  // Held weakly, so the destructor finds null here if the property is destroyed first.
  this->ObservedProperty = observed;
  // The unchecked event: the panel edits the property before Apply.
  this->ObserverId = pqCoreUtilities::connect(
    observed, vtkCommand::UncheckedPropertyModifiedEvent, this, SIGNAL(visibilityChanged()));
}

pqComputeDerivativesWidgetDecorator::~pqComputeDerivativesWidgetDecorator()
{
  if (this->ObservedProperty && this->ObserverId != 0)
  {
    this->ObservedProperty->RemoveObserver(this->ObserverId);
  }
}

// Ignores the advanced flag; without the property the widget stays visible.
bool pqComputeDerivativesWidgetDecorator::canShowWidget(bool) const
{
  vtkSMProperty* observed = UseInterpolation(this->parentWidget());
  // The unchecked value is the one being edited in the panel, before Apply.
  return !observed || vtkSMUncheckedPropertyHelper(observed).GetAsInt() != 0;
}
