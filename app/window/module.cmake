# The window side as a module of its own (FormpenWindow.so in lib/formpen, in the build tree as
# installed), which formpen opens by its full path only for a run that opens a window
# (app/main/window_module.cpp): a batch run maps no window toolkit. The module holds the window's
# objects and the window halves of the stand-ins and libraries, over Qt; what else they call is
# the program's, which brings it in and exports it for the module (host_symbols.sh), so that the
# module binds to the program's one copy of every other part.
set(window_objects)
foreach(part IN ITEMS formpen_window ${window_halves})
  list(APPEND window_objects $<TARGET_OBJECTS:${part}>)
endforeach()
add_library(FormpenWindow MODULE ${window_objects})
set_target_properties(FormpenWindow PROPERTIES PREFIX "" SUFFIX ".so" LINKER_LANGUAGE CXX
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/formpen BUILD_WITH_INSTALL_RPATH ON)
# The window's own calls of cairo (the page pictures it shows).
find_package(PkgConfig REQUIRED)
pkg_check_modules(WINDOW_CAIRO REQUIRED IMPORTED_TARGET cairo)
target_link_libraries(FormpenWindow PRIVATE Qt6::Widgets PkgConfig::WINDOW_CAIRO)
install(TARGETS FormpenWindow LIBRARY DESTINATION lib/formpen)

set(window_host_list ${CMAKE_CURRENT_BINARY_DIR}/window_host_symbols.list)
set(window_host_script ${CMAKE_CURRENT_BINARY_DIR}/window_host_symbols.ld)
add_custom_command(OUTPUT ${window_host_list} ${window_host_script}
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/host_symbols.sh ${CMAKE_NM} $<TARGET_FILE:FormpenWindow>
          ${window_host_list} ${window_host_script}
  DEPENDS FormpenWindow ${CMAKE_CURRENT_LIST_DIR}/host_symbols.sh
  COMMENT "The program's symbols for the window module")
add_custom_target(formpen_window_host_symbols DEPENDS ${window_host_list} ${window_host_script})
add_dependencies(formpen formpen_window_host_symbols)
target_link_options(formpen PRIVATE "LINKER:--dynamic-list=${window_host_list}" ${window_host_script})
set_property(TARGET formpen APPEND PROPERTY LINK_DEPENDS ${window_host_list} ${window_host_script})
