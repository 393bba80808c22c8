# CMake generated Testfile for 
# Source directory: /work/wt/core/.slip/tests/firmware
# Build directory: /work/wt/core/.slip/b/tests/firmware
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/core/.slip/b/tests/firmware/firmware_tests[1]_include.cmake")
