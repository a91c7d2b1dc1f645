# Writes OUT, a header naming the budget's code by one checksum: of every
# source below ROOT in the folders DIRS, and of COMPILER. A budget that
# runyears stored is taken by arraytool only when both have the same. The
# header is written only when the checksum changes.
set(lines "${COMPILER}\n")
foreach(d ${DIRS})
  file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/${d}/*.cpp ${ROOT}/${d}/*.h)
  list(SORT files)
  foreach(f ${files})
    file(SHA256 ${ROOT}/${f} h)
    string(APPEND lines "${f} ${h}\n")
  endforeach()
endforeach()
string(SHA256 id "${lines}")
string(SUBSTRING "${id}" 0 32 id)
set(text "// Written by budget/code_id.cmake: the budget's code in this build.\n#pragma once\nnamespace arraytool {\ninline constexpr const char* budget_code = \"${id}\";\n}\n")
set(old "")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUT} "${text}")
endif()
