# The libFuzzer targets, built by the fuzz preset, whose compiler is clang:
# the filter in process, with AddressSanitizer and UBSan, and HEXSUF.COM in
# the DOS host. CTest runs them over their seeds; run them for longer by
# hand (see tests/README.md). Asked for but not to be had, they are listed
# as not run.
set(fuzz_why "")
if(NOT HEXSUF_FUZZ)
  set(fuzz_why "turned off: cmake --preset fuzz builds them")
elseif(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(fuzz_why "libFuzzer needs clang: cmake --preset fuzz")
elseif(NOT HEXSUF_LIBFUZZER)
  set(fuzz_why "clang has no libFuzzer runtime: libclang-rt-14-dev")
endif()
hexsuf_why(fuzz_dos_why "${fuzz_why}" "${UNICORN_WHY}" "${com_why}")
if(HEXSUF_FUZZ)
  hexsuf_feature("fuzz targets" "${fuzz_why}" "libFuzzer over the filter, run over their seeds" fuzz_filter_seeds)
  hexsuf_feature("DOS fuzz target" "${fuzz_dos_why}" "libFuzzer over HEXSUF.COM in the tests' own DOS"
                 fuzz_dos_seeds)
else()
  hexsuf_feature("fuzz targets" "${fuzz_why}" "libFuzzer over the filter and HEXSUF.COM")
endif()

if(HEXSUF_FUZZ AND NOT fuzz_why)
  set(sanitizers -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
  # The core's objects in this build carry the same instrumentation.
  add_executable(fuzz_filter fuzz/fuzz_filter.cpp)
  target_link_libraries(fuzz_filter PRIVATE hexsuf_core hexsuf_chunks)
  set_property(TARGET fuzz_filter PROPERTY INTERPROCEDURAL_OPTIMIZATION ${HEXSUF_IPO})
  target_compile_options(fuzz_filter PRIVATE ${sanitizers})
  target_link_options(fuzz_filter PRIVATE ${sanitizers})
  add_test(NAME fuzz_filter_seeds COMMAND fuzz_filter -runs=0 ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/seeds)
  set_tests_properties(fuzz_filter_seeds PROPERTIES TIMEOUT 300)
endif()
if(HEXSUF_FUZZ AND NOT fuzz_dos_why)
  # The emulator allocates memory for each store the program makes, which
  # AddressSanitizer's allocator makes ten times slower; and the host is
  # compiled without the fuzzer's coverage, which would count only the
  # host's own branches.
  add_library(fuzz_dos_host OBJECT dos/host.cpp)
  target_include_directories(fuzz_dos_host PRIVATE ${UNICORN_INCLUDE_DIR})
  target_compile_definitions(fuzz_dos_host PRIVATE HEXSUF_UNICORN)
  set(sanitizers -fsanitize=fuzzer,undefined -fno-sanitize-recover=all)
  add_executable(fuzz_dos fuzz/fuzz_dos.cpp dos/bus.cpp dos/clocks.cpp $<TARGET_OBJECTS:fuzz_dos_host>)
  target_compile_options(fuzz_dos PRIVATE ${sanitizers})
  target_link_options(fuzz_dos PRIVATE ${sanitizers})
  target_compile_definitions(fuzz_dos PRIVATE HEXSUF_COM="${HEXSUF_COM}")
  target_link_libraries(fuzz_dos PRIVATE ${UNICORN_LIBRARY})
  add_dependencies(fuzz_dos hexsuf_com)
  add_test(NAME fuzz_dos_seeds COMMAND fuzz_dos -runs=0 ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/seeds)
  set_tests_properties(fuzz_dos_seeds PROPERTIES TIMEOUT 300)
endif()
