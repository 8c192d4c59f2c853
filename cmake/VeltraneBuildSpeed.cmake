# What keeps a clean build on two cores short; bench/build/clean-build
# measures it (figures in docs/house.md).

# Test code and the stand-in service need neither speed nor full debug
# information: at -O0 with line tables a test file compiles in about half the
# time, a stand-in file in three quarters, and failure stacks still name their
# lines.
option(VELTRANE_QUICK_TESTS "Compile test code and the stand-in service without optimisation and with line tables only" ON)
macro(veltrane_quick_code)
  if(VELTRANE_QUICK_TESTS)
    add_compile_options(-O0 -g1)
  endif()
endmacro()

include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=mold VELTRANE_HAS_MOLD)
if(VELTRANE_HAS_MOLD)
  add_link_options(-fuse-ld=mold)
endif()
