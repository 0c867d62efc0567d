# Writes one shell completion script of plk-cli, made by the program from its
# own command line: cmake -DCLI=plk-cli -DSHELL_NAME=bash -DOUTPUT=file -P this
execute_process(COMMAND ${CLI} --completion-script ${SHELL_NAME}
                OUTPUT_FILE ${OUTPUT}.part RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "plk-cli could not make the ${SHELL_NAME} completion (${result})")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
