# Links SRC to DST when SRC exists (large system files are never copied into the tree).
if(EXISTS "${SRC}")
  if(NOT EXISTS "${DST}")
    file(CREATE_LINK "${SRC}" "${DST}" SYMBOLIC)
  endif()
else()
  message(STATUS "Not found: ${SRC}")
endif()
