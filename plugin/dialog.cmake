# The dialog program: its own window layer, the language texts (with the
# dialog program's additions) and the HTTP client, built from the same
# sources for both architectures.
enable_language(RC)

add_executable(orvanta-dlg WIN32
  orvanta-dlg.cpp
  orvanta-dlg-search.cpp
  wingui.cpp
  wingui_controls.cpp
  winutil.cpp
  inifile.cpp
  localization.cpp
  httpclient.cpp
  orvanta-dlg.rc
)
target_compile_definitions(orvanta-dlg PRIVATE ORVANTA_DIALOG_PROGRAM)
target_include_directories(orvanta-dlg PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${NLOHMANN_INCLUDE_DIR})
target_link_libraries(orvanta-dlg PRIVATE comctl32 uxtheme winhttp user32 gdi32 shell32)
target_link_options(orvanta-dlg PRIVATE -mwindows -municode)
# scripts/build.sh stages it from here.
set_target_properties(orvanta-dlg PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
# The manifest is embedded by the resource script.
set_source_files_properties(orvanta-dlg.rc PROPERTIES
  OBJECT_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/orvanta-dlg.manifest)
