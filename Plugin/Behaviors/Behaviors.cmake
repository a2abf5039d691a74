# Client behaviours and their start-up object; included from Plugin/CMakeLists.txt when
# PARAVIEW_USE_QT, it appends to korva_ui_interfaces and korva_ui_sources.
set(CMAKE_AUTOMOC ON)
paraview_plugin_add_auto_start(
  CLASS_NAME pqAboutKORVATOOLSStarter
  INTERFACES korva_behaviors_interfaces
  SOURCES korva_behaviors_generated)
set(korva_behaviors_dir "${CMAKE_CURRENT_LIST_DIR}")
list(APPEND korva_ui_interfaces ${korva_behaviors_interfaces})
list(APPEND korva_ui_sources
  ${korva_behaviors_generated}
  "${korva_behaviors_dir}/pqAboutKORVATOOLSStarter.cxx"
  "${korva_behaviors_dir}/pqAboutKORVATOOLSStarter.h"
  "${korva_behaviors_dir}/pqAxesLabels.cxx"
  "${korva_behaviors_dir}/pqAxesLabels.h"
  "${korva_behaviors_dir}/pqKORVASourceInfo.cxx"
  "${korva_behaviors_dir}/pqKORVASourceInfo.h"
  "${korva_behaviors_dir}/pqNewReaderSpace.cxx"
  "${korva_behaviors_dir}/pqNewReaderSpace.h"
  "${korva_behaviors_dir}/pqPostFilters.cxx"
  "${korva_behaviors_dir}/pqPostFilters.h")
