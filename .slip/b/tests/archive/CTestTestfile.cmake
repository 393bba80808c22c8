# CMake generated Testfile for 
# Source directory: /work/wt/core/.slip/tests/archive
# Build directory: /work/wt/core/.slip/b/tests/archive
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/core/.slip/b/tests/archive/tessaly_archive_tests[1]_include.cmake")
