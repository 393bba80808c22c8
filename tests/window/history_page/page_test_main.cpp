// Main of the History page tests: the page reads its settings through the profile application.
#include "window/shell/profile_app.h"
#include "window_test_main.h"

int main(int argc, char** argv) { return tessaly::testing::RunWindowTests<tessaly::app::CProfileApp>(argc, argv); }
