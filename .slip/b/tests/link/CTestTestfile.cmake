# CMake generated Testfile for 
# Source directory: /work/wt/core/.slip/tests/link
# Build directory: /work/wt/core/.slip/b/tests/link
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/core/.slip/b/tests/link/link_tests[1]_include.cmake")
include("/work/wt/core/.slip/b/tests/link/link_concurrency_tests[1]_include.cmake")
include("/work/wt/core/.slip/b/tests/link/link_monitor_tests[1]_include.cmake")
