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

# All files share their heavy headers (Qt, QCoro, JSON, GStreamer, gtest):
# compiled eight to a batch, their parsing is paid once a batch. Files of a
# target then share one translation unit: names at file scope and in their
# anonymous namespaces must differ. Off, a changed file recompiles alone
# rather than with its batch, but a clash of names goes unseen until CI.
option(VELTRANE_UNITY_BUILD "Compile the files of each target eight to a batch" ON)
if(VELTRANE_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
  # Coroutine frames that hold a type of an anonymous namespace, harmless.
  add_compile_options(-Wno-subobject-linkage)
endif()

# Product code keeps line tables only: crash stacks still name files and
# lines, and its files compile in about three quarters of the time (four
# console and desk files: 49 CPU-s with full debug information, 38 with line
# tables) into objects a quarter the size. A Debug build keeps everything.
add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1>)

include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=mold VELTRANE_HAS_MOLD)
if(VELTRANE_HAS_MOLD)
  add_link_options(-fuse-ld=mold)
endif()
