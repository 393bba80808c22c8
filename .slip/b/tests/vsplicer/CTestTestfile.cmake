# CMake generated Testfile for 
# Source directory: /work/wt/core/.slip/tests/vsplicer
# Build directory: /work/wt/core/.slip/b/tests/vsplicer
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/core/.slip/b/tests/vsplicer/vsplicer_tests[1]_include.cmake")
add_test([=[vsplicer_threads]=] "/work/wt/core/.slip/b/tests/vsplicer/vsplicer_thread_tests")
set_tests_properties([=[vsplicer_threads]=] PROPERTIES  LABELS "threads" _BACKTRACE_TRIPLES "/work/wt/core/.slip/tests/vsplicer/CMakeLists.txt;17;add_test;/work/wt/core/.slip/tests/vsplicer/CMakeLists.txt;0;")
