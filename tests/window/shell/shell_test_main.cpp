// Main of the shell's tests: a job runner needs a running application object.
#include "window/shell/profile_app.h"
#include "window_test_main.h"

int main(int argc, char** argv) { return tessaly::testing::RunWindowTests<tessaly::app::CProfileApp>(argc, argv); }
