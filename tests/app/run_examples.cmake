# Runs the command-line program with no arguments in every example folder
# and compares its stdout, stderr and exit status with the folder's
# expected.txt, expected-errors.txt (none: no message) and the status that
# follows from them; then with --dialect sqlite and --dialect postgres, whose
# script is expected-<dialect>.sql, or, where expected-dialect-errors.txt
# holds the messages, nothing with exit status 1; then with --run.
file(GLOB folders LIST_DIRECTORIES true ${EXAMPLES}/*)
set(failures 0)
foreach(folder ${folders})
  if(NOT EXISTS ${folder}/expected.txt)
    continue()
  endif()
  execute_process(COMMAND ${CLI} WORKING_DIRECTORY ${folder}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  file(READ ${folder}/expected.txt expectedOut)
  set(expectedErr "")
  set(expectedStatus 0)
  if(EXISTS ${folder}/expected-errors.txt)
    file(READ ${folder}/expected-errors.txt expectedErr)
    set(expectedStatus 1)
  endif()
  if(NOT out STREQUAL expectedOut OR NOT err STREQUAL expectedErr
     OR NOT status EQUAL expectedStatus)
    message(SEND_ERROR "${folder}: output, messages or exit status (${status}) differ")
    math(EXPR failures "${failures} + 1")
  endif()
  foreach(dialect sqlite postgres)
    execute_process(COMMAND ${CLI} --dialect ${dialect} WORKING_DIRECTORY ${folder}
                    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
    if(EXISTS ${folder}/expected-dialect-errors.txt)
      set(expectedOut "")
      file(READ ${folder}/expected-dialect-errors.txt expectedErr)
      set(expectedStatus 1)
    else()
      file(READ ${folder}/expected-${dialect}.sql expectedOut)
      set(expectedErr "")
      set(expectedStatus 0)
    endif()
    if(NOT out STREQUAL expectedOut OR NOT err STREQUAL expectedErr
       OR NOT status EQUAL expectedStatus)
      message(SEND_ERROR "${folder}: --dialect ${dialect}: script, messages or exit status (${status}) differ")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
  # A run: expected-run.txt holds the answers, or expected-run-errors.txt
  # the messages (then nothing on stdout, exit status 1).
  if(EXISTS ${folder}/expected-run.txt OR EXISTS ${folder}/expected-run-errors.txt)
    execute_process(COMMAND ${CLI} --run WORKING_DIRECTORY ${folder}
                    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
    if(EXISTS ${folder}/expected-run-errors.txt)
      set(expectedOut "")
      file(READ ${folder}/expected-run-errors.txt expectedErr)
      set(expectedStatus 1)
    else()
      file(READ ${folder}/expected-run.txt expectedOut)
      set(expectedErr "")
      set(expectedStatus 0)
    endif()
    if(NOT out STREQUAL expectedOut OR NOT err STREQUAL expectedErr
       OR NOT status EQUAL expectedStatus)
      message(SEND_ERROR "${folder}: --run: answers, messages or exit status (${status}) differ")
      math(EXPR failures "${failures} + 1")
    endif()
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} example folder(s) failed")
endif()
