# Warnings as errors on our own targets only; third-party code (GoogleTest built from source) is untouched.
# g++ 12 at -O3 reports -Wrestrict inside std::string's operator+ wherever a literal is joined to a
# temporary string, where no overlap can be; it is kept as a warning there, so that a false report does not
# fail the Release build, and stays an error everywhere else.
function(tarvinel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-unused-parameter)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-Wno-error=restrict>)
  endif()
endfunction()
