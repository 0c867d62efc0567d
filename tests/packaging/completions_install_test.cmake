# The shell completions of plk-cli are installed where bash-completion, zsh
# and fish look for the completions that packages ship, as they were made.
#
# Run by ctest as: cmake -DBUILD_DIR=<build> -DWORK_DIR=<scratch>
#   -P completions_install_test.cmake
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${err}")
endif()
set(failures "")
foreach(pair "share/bash-completion/completions/plk-cli;plk-cli"
             "share/zsh/vendor-completions/_plk-cli;_plk-cli"
             "share/fish/vendor_completions.d/plk-cli.fish;plk-cli.fish")
  list(GET pair 0 installed)
  list(GET pair 1 made)
  if(NOT EXISTS ${WORK_DIR}/${installed})
    string(APPEND failures "not installed: ${installed}\n")
    continue()
  endif()
  file(READ ${WORK_DIR}/${installed} got)
  file(READ ${BUILD_DIR}/completions/${made} want)
  if(got STREQUAL "" OR NOT got STREQUAL want)
    string(APPEND failures "${installed} is not the completion made at build time\n")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
