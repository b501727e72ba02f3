# The layers of src/ include only downwards: each folder may include the
# folders listed after it and nothing else. "wiring" is the folder of the
# files at the top of src/ (translator.*, facts_files.*), which wire the
# steps for the front ends; a file at the top that is not one of them, and
# a folder that is not in the table, fail the test too, so that every file
# of src/ has its place. Run with -DSRC=<src folder>.
cmake_policy(SET CMP0057 NEW)
cmake_policy(SET CMP0054 NEW)
set(layers
    "model: model"
    "reader: model reader"
    "analysis: model analysis"
    "plan: model analysis plan"
    "sql: model analysis plan sql"
    "sqlgen/classic: model sqlgen/classic"
    "sqlgen/script: model analysis plan sql sqlgen/script"
    "engine: model analysis plan sql engine"
    "wiring: model reader analysis plan sql sqlgen/classic sqlgen/script engine wiring"
    "app: model reader wiring app"
    "app/gui: model reader wiring app app/gui")
set(wiringFiles translator.h translator.cpp facts_files.h facts_files.cpp)
set(wrong "")
set(known "")
foreach(layer IN LISTS layers)
  string(REGEX MATCH "^[^:]+" folder "${layer}")
  list(APPEND known "${folder}")
endforeach()
# Every file of src/ is in a folder of the table.
file(GLOB_RECURSE all RELATIVE "${SRC}" "${SRC}/*.h" "${SRC}/*.cpp")
foreach(file IN LISTS all)
  get_filename_component(folder "${file}" DIRECTORY)
  if(folder STREQUAL "")
    if(NOT file IN_LIST wiringFiles)
      string(APPEND wrong "${SRC}/${file}: a file at the top of src/ that is not of the wiring\n")
    endif()
  elseif(NOT folder IN_LIST known)
    string(APPEND wrong "${SRC}/${file}: the folder ${folder} is not in the table of layers\n")
  endif()
endforeach()
foreach(layer IN LISTS layers)
  string(REGEX MATCH "^[^:]+" folder "${layer}")
  string(REGEX REPLACE "^[^:]+: " "" allowed "${layer}")
  string(REPLACE " " ";" allowed "${allowed}")
  if(folder STREQUAL "wiring")
    set(files "")
    foreach(name IN LISTS wiringFiles)
      list(APPEND files "${SRC}/${name}")
    endforeach()
  else()
    file(GLOB files "${SRC}/${folder}/*.h" "${SRC}/${folder}/*.cpp")
  endif()
  foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^#include \"")
    foreach(line IN LISTS includes)
      if(line MATCHES "^#include \"[^/\"]*\"")
        # A file of the top of src/ is of the wiring.
        set(target wiring)
      else()
        string(REGEX REPLACE "^#include \"(.*)/[^/]*\".*" "\\1" target "${line}")
      endif()
      if(NOT target IN_LIST allowed)
        string(APPEND wrong "${file}: ${line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(wrong)
  message(FATAL_ERROR "includes against the layers:\n${wrong}")
endif()
