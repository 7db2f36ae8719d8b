# The service's tests under AddressSanitizer and UndefinedBehaviorSanitizer. The service runs as a
# child of its tests, which stop it and check its pages, not what it printed on its way out; so
# every process of these tests writes its reports into one folder, and a last test fails on any
# report found there. Known third-party leaks are suppressed by name, nothing else.
set(TARVINEL_LEAK_SUPPRESSIONS ${CMAKE_CURRENT_LIST_DIR}/leak-suppressions.txt)
set(TARVINEL_SANITIZER_REPORTS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/SanitizerReports.cmake)

# name: prefix of the two bracketing tests; the targets' discovered tests (gtest_discover_tests'
# <target>_TESTS) run between them with the reporting environment.
function(tarvinel_sanitizer_reports name)
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/sanitizer-reports)
  set(fixture ${name}SanitizerReports)
  add_test(NAME ${name}SanitizerReports.Clear
           COMMAND ${CMAKE_COMMAND} -DFOLDER=${folder} -DACTION=clear -P ${TARVINEL_SANITIZER_REPORTS_SCRIPT})
  add_test(NAME ${name}SanitizerReports.NoneWritten
           COMMAND ${CMAKE_COMMAND} -DFOLDER=${folder} -DACTION=check -P ${TARVINEL_SANITIZER_REPORTS_SCRIPT})
  set_tests_properties(${name}SanitizerReports.Clear PROPERTIES FIXTURES_SETUP ${fixture} LABELS service)
  set_tests_properties(${name}SanitizerReports.NoneWritten PROPERTIES FIXTURES_CLEANUP ${fixture} LABELS service)

  # The discovered tests exist only when ctest reads the discovery's files, so their properties are
  # set by a file read after those.
  set(environment
      "ASAN_OPTIONS=path_list_append:log_path=${folder}/report"
      "ASAN_OPTIONS=path_list_append:log_exe_name=1"
      "UBSAN_OPTIONS=path_list_append:log_path=${folder}/report"
      "UBSAN_OPTIONS=path_list_append:log_exe_name=1"
      "LSAN_OPTIONS=path_list_append:suppressions=${TARVINEL_LEAK_SUPPRESSIONS}"
      "LSAN_OPTIONS=path_list_append:print_suppressions=0")
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${name}sanitizer-environment.cmake)
  set(body "")
  foreach(target IN LISTS ARGN)
    string(APPEND body "set_tests_properties(\${${target}_TESTS} PROPERTIES FIXTURES_REQUIRED ${fixture}\n"
                       "                     ENVIRONMENT_MODIFICATION [==[${environment}]==])\n")
  endforeach()
  file(WRITE ${include} "${body}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()
