# Installing the program: formpen (which holds the project's libraries as static forms,
# formpen_link_static), the project's shared libraries built from the same objects for outside
# callers (in lib/formpen, each finding the others beside it), and the desktop entry, icon and
# file type of projects (*.fpjx, a zip package). The build tree's files carry the run paths
# they are installed with: a run path rewritten at install would be padded with empty entries
# in the build tree, which the loader takes for the working folder.
set_target_properties(formpen PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/data/formpen.desktop DESTINATION share/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/data/formpen-mime.xml DESTINATION share/mime/packages RENAME formpen.xml)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/data/formpen.svg DESTINATION share/icons/hicolor/scalable/apps)

# Once every folder has defined its libraries (formpen_linked_shared, cmake/Formpen.cmake).
function(formpen_install_shared)
  formpen_linked_shared(formpen libs)
  if(libs)
    set_target_properties(${libs} PROPERTIES INSTALL_RPATH "$ORIGIN" BUILD_WITH_INSTALL_RPATH ON)
    install(TARGETS ${libs} LIBRARY DESTINATION lib/formpen)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL formpen_install_shared)
