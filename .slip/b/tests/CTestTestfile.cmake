# CMake generated Testfile for 
# Source directory: /work/wt/core/.slip/tests
# Build directory: /work/wt/core/.slip/b/tests
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
subdirs("link")
subdirs("archive")
subdirs("vsplicer")
subdirs("cli")
subdirs("firmware")
