# The layers of src/ include only downwards: each folder may include the
# folders listed after it and nothing else (the front ends in app/ and
# translator.h may include anything). Run with -DSRC=<src folder>.
cmake_policy(SET CMP0057 NEW)
set(layers
    "model: model"
    "reader: model reader"
    "analysis: model analysis"
    "plan: model analysis plan"
    "sql: model analysis plan sql"
    "sqlgen/classic: model sqlgen/classic"
    "sqlgen/script: model analysis plan sql sqlgen/script"
    "engine: model analysis plan sql engine")
set(wrong "")
foreach(layer IN LISTS layers)
  string(REGEX MATCH "^[^:]+" folder "${layer}")
  string(REGEX REPLACE "^[^:]+: " "" allowed "${layer}")
  string(REPLACE " " ";" allowed "${allowed}")
  file(GLOB files "${SRC}/${folder}/*.h" "${SRC}/${folder}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^#include \"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"(.*)/[^/]*\".*" "\\1" target "${line}")
      if(NOT target IN_LIST allowed)
        string(APPEND wrong "${file}: ${line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(wrong)
  message(FATAL_ERROR "includes against the layers:\n${wrong}")
endif()
