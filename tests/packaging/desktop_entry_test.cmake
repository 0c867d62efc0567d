# The desktop entry: valid for desktop-file-validate without errors, warnings
# or hints (a hint is what a menu shows wrong, such as two main categories),
# and installed once, into share/applications only.
#
# Run by ctest as: cmake -DVALIDATE=<desktop-file-validate or empty>
#   -DENTRY=<resources/postlark.desktop> -DBUILD_DIR=<build> -DWORK_DIR=<scratch>
#   -P desktop_entry_test.cmake
if(VALIDATE)
  execute_process(COMMAND ${VALIDATE} ${ENTRY} RESULT_VARIABLE status
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate ${ENTRY} (exit ${status}):\n${out}${err}")
  endif()
else()
  message(STATUS "desktop-file-validate not installed: entry not validated")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${err}")
endif()
file(GLOB_RECURSE entries RELATIVE ${WORK_DIR} ${WORK_DIR}/*.desktop)
file(REMOVE_RECURSE ${WORK_DIR})
if(NOT entries STREQUAL "share/applications/postlark.desktop")
  message(FATAL_ERROR "desktop entries installed: '${entries}', expected only "
                      "share/applications/postlark.desktop")
endif()
