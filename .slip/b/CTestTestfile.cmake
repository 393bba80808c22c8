# CMake generated Testfile for 
# Source directory: /work/wt/core/.slip
# Build directory: /work/wt/core/.slip/b
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
subdirs("src")
subdirs("tests")
