# What keeps a clean build on two cores short; bench/build/clean-build
# measures it (figures in docs/house.md).

# Test code needs neither speed nor full debug information: at -O0 with line
# tables a test file compiles in about half the time, and failure stacks
# still name their lines.
option(VELTRANE_QUICK_TESTS "Compile test code without optimisation and with line tables only" ON)
macro(veltrane_quick_test_code)
  if(VELTRANE_QUICK_TESTS)
    add_compile_options(-O0 -g1)
  endif()
endmacro()

include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=mold VELTRANE_HAS_MOLD)
if(VELTRANE_HAS_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

# The stand-in's precompiled header would otherwise make the cache pass those
# files to the compiler every time.
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
      "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
      ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()
