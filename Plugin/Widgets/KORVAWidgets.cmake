# Client-only panel widgets and decorator; included from Plugin/CMakeLists.txt when
# PARAVIEW_USE_QT, before the behaviours, it appends to korva_ui_interfaces (in
# registration order) and korva_ui_sources, and sets korva_ui_files.
set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTOUIC ON)
set(korva_widgets_dir "${CMAKE_CURRENT_LIST_DIR}")

set(korva_property_widgets
  "WIDGET|PointCellDataSelector|pqPointCellDataSelector"
  "WIDGET|SpaceTimeSelector|pqSpaceTimeSelector"
  "WIDGET_DECORATOR|ComputeDerivatives_decorator|pqComputeDerivativesWidgetDecorator")
foreach (korva_property_widget IN LISTS korva_property_widgets)
  string(REPLACE "|" ";" korva_property_widget_args "${korva_property_widget}")
  list(GET korva_property_widget_args 0 korva_kind)
  list(GET korva_property_widget_args 1 korva_type)
  list(GET korva_property_widget_args 2 korva_class)
  paraview_plugin_add_property_widget(
    KIND        ${korva_kind}
    TYPE        "${korva_type}"
    CLASS_NAME  ${korva_class}
    INTERFACES  korva_interface
    SOURCES     korva_interface_sources)
  list(APPEND korva_ui_interfaces ${korva_interface})
  list(APPEND korva_ui_sources ${korva_interface_sources})
endforeach ()

foreach (korva_class IN ITEMS
    pqFixedDimensionControl
    pqSpaceTimeSelector
    pqPointCellDataSelector
    ProductTreeWidget
    pqComputeDerivativesWidgetDecorator)
  list(APPEND korva_ui_sources
    "${korva_widgets_dir}/${korva_class}.h"
    "${korva_widgets_dir}/${korva_class}.cxx")
endforeach ()

set(korva_ui_files
  "${korva_widgets_dir}/pqSpaceTimeSelector.ui"
  "${korva_widgets_dir}/pqPointCellDataSelector.ui")
