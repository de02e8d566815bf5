# Read by cpack for each generator.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_RAVELON_BUILD_PREFIX STREQUAL CPACK_PACKAGING_INSTALL_PREFIX)
  message(FATAL_ERROR "The package installs into ${CPACK_PACKAGING_INSTALL_PREFIX}, the build is for "
                      "${CPACK_RAVELON_BUILD_PREFIX}: configure with "
                      "-DCMAKE_INSTALL_PREFIX=${CPACK_PACKAGING_INSTALL_PREFIX}")
endif()

# Every time stamp in the package (its files, the archives inside it) is
# SOURCE_DATE_EPOCH, so that two packages of one commit are the same bytes.
# Unset, it is the date of the last commit of the source tree (a tree
# without its history takes the build's own times).
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C ${CPACK_RAVELON_SOURCE_DIR} log -1 --format=%ct
                  OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE git_result ERROR_QUIET)
  if(git_result EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
  else()
    message(WARNING "No git history in ${CPACK_RAVELON_SOURCE_DIR}: set SOURCE_DATE_EPOCH "
                    "for a package that builds the same each time")
  endif()
endif()
