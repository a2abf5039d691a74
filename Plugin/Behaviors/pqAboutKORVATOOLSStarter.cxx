/*
 * Ties the lifetime of the plug-in's client behaviours to the client: startup() creates them as
 * children of the starter, and shutdown() deletes them again.
 */
#include "pqAboutKORVATOOLSStarter.h"

#include "pqAxesLabels.h"
#include "pqNewReaderSpace.h"
#include "pqOnBlockDefaults.h"
#include "pqPostFilters.h"
#include "pqRecoveredSources.h"

pqAboutKORVATOOLSStarter::pqAboutKORVATOOLSStarter(QObject* parent)
  : Superclass(parent)
{
}

pqAboutKORVATOOLSStarter::~pqAboutKORVATOOLSStarter() = default;

void pqAboutKORVATOOLSStarter::startup()
{
  this->AxesLabels = new pqAxesLabels(this);
  this->PostFilters = new pqPostFilters(this);
  this->NewReaderSpace = new pqNewReaderSpace(this);
  this->RecoveredSources = new pqRecoveredSources(this);
  this->OnBlockDefaults = new pqOnBlockDefaults(this);
}

void pqAboutKORVATOOLSStarter::shutdown()
{
  // Deleting a behaviour also drops its signal connections. The pointers are set to null because
  // deleting null does nothing, which lets shutdown() be called again.
  delete this->AxesLabels;
  this->AxesLabels = nullptr;
  delete this->PostFilters;
  this->PostFilters = nullptr;
  delete this->NewReaderSpace;
  this->NewReaderSpace = nullptr;
  delete this->RecoveredSources;
  this->RecoveredSources = nullptr;
  delete this->OnBlockDefaults;
  this->OnBlockDefaults = nullptr;
}
