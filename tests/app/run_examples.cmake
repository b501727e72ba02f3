# Runs the command-line program with no arguments in every example folder
# and compares its stdout, stderr and exit status with the folder's
# expected.txt, expected-errors.txt (none: no message) and the status that
# follows from them; then with --dialect sqlite and --dialect postgres, whose
# script is expected-<dialect>.sql (and with --materialize, where the folder
# has it, expected-materialize-<dialect>.sql), or, where
# expected-dialect-errors.txt holds the messages, nothing with exit status 1;
# then with --run.
# Runs the program with the arguments after the first three in ${folder}:
# stdout must be ${folder}/<answers>, or, where ${folder}/<messages> is
# there, empty with those messages and exit status 1. The warnings that
# come with answers are in ${folder}/<answers without .txt>-warnings.txt.
function(check_mode what answers messages)
  execute_process(COMMAND ${CLI} ${ARGN} WORKING_DIRECTORY ${folder}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  string(REGEX REPLACE "\\.[a-z]+$" "-warnings.txt" warnings ${answers})
  if(EXISTS ${folder}/${messages})
    set(expectedOut "")
    file(READ ${folder}/${messages} expectedErr)
    set(expectedStatus 1)
  else()
    file(READ ${folder}/${answers} expectedOut)
    set(expectedErr "")
    if(EXISTS ${folder}/${warnings})
      file(READ ${folder}/${warnings} expectedErr)
    endif()
    set(expectedStatus 0)
  endif()
  if(NOT out STREQUAL expectedOut OR NOT err STREQUAL expectedErr
     OR NOT status EQUAL expectedStatus)
    message(SEND_ERROR "${folder}: ${what}: output, messages or exit status (${status}) differ")
    math(EXPR failures "${failures} + 1")
    set(failures ${failures} PARENT_SCOPE)
  endif()
endfunction()

# The cases of ${folder}/cases.txt, one a line: a name, the exit status and
# the arguments; stdout must be expected-<name>.txt and stderr
# expected-<name>-messages.txt (none: no message).
function(check_cases)
  file(STRINGS ${folder}/cases.txt lines)
  foreach(line ${lines})
    if(line MATCHES "^#" OR line STREQUAL "")
      continue()
    endif()
    separate_arguments(words UNIX_COMMAND "${line}")
    list(POP_FRONT words name expectedStatus)
    execute_process(COMMAND ${CLI} ${words} WORKING_DIRECTORY ${folder}
                    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
    file(READ ${folder}/expected-${name}.txt expectedOut)
    set(expectedErr "")
    if(EXISTS ${folder}/expected-${name}-messages.txt)
      file(READ ${folder}/expected-${name}-messages.txt expectedErr)
    endif()
    if(NOT out STREQUAL expectedOut OR NOT err STREQUAL expectedErr
       OR NOT status EQUAL expectedStatus)
      message(SEND_ERROR "${folder}: ${name} (${words}): output, messages or exit status "
                         "(${status}) differ")
      math(EXPR failures "${failures} + 1")
      set(failures ${failures} PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

file(GLOB folders LIST_DIRECTORIES true ${EXAMPLES}/*)
set(failures 0)
foreach(folder ${folders})
  if(EXISTS ${folder}/cases.txt)
    check_cases()
  endif()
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
    check_mode("--dialect ${dialect}" "expected-${dialect}.sql" "expected-dialect-errors.txt"
               --dialect ${dialect})
    # The script that keeps the derived predicates as tables, where the
    # folder shows it.
    if(EXISTS ${folder}/expected-materialize-${dialect}.sql)
      check_mode("--dialect ${dialect} --materialize" "expected-materialize-${dialect}.sql"
                 "expected-dialect-errors.txt" --dialect ${dialect} --materialize)
    endif()
  endforeach()
  # A run: expected-run.txt holds the answers, or expected-run-errors.txt
  # the messages.
  if(EXISTS ${folder}/expected-run.txt OR EXISTS ${folder}/expected-run-errors.txt)
    check_mode("--run" "expected-run.txt" "expected-run-errors.txt" --run)
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} example folder(s) failed")
endif()
