#ifndef pqComputeDerivativesWidgetDecorator_h
#define pqComputeDerivativesWidgetDecorator_h

#include "pqPropertyWidgetDecorator.h"

#include "vtkWeakPointer.h"

class vtkSMProperty;

/// Shows the "ComputeDerivatives" widget only while "UseInterpolation" is on:
/// derivatives are reconstructed only with interpolation.
class pqComputeDerivativesWidgetDecorator : public pqPropertyWidgetDecorator
{
  Q_OBJECT
  typedef pqPropertyWidgetDecorator Superclass;

public:
  pqComputeDerivativesWidgetDecorator(vtkPVXMLElement* config, pqPropertyWidget* parent);
  ~pqComputeDerivativesWidgetDecorator() override;

  bool canShowWidget(bool showAdvanced) const override;

private:
  Q_DISABLE_COPY(pqComputeDerivativesWidgetDecorator)

  vtkWeakPointer<vtkSMProperty> ObservedProperty;
  unsigned long ObserverId = 0;
};

#endif
