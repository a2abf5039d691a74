# The synchronisation dock; included from Plugin/CMakeLists.txt when PARAVIEW_USE_QT,
# after the behaviours, so the dock is the last client interface handed over.
set(CMAKE_AUTOMOC ON)
paraview_plugin_add_dock_window(
  CLASS_NAME pqKORVASync
  DOCK_AREA Right
  INTERFACES korva_sync_interfaces
  SOURCES korva_sync_generated)
list(APPEND korva_ui_interfaces ${korva_sync_interfaces})
list(APPEND korva_ui_sources
  ${korva_sync_generated}
  "${CMAKE_CURRENT_LIST_DIR}/pqKORVASync.cxx"
  "${CMAKE_CURRENT_LIST_DIR}/pqKORVASync.h")
