// Main of the Firmware page tests.
#include "window/app/tessaly_app.h"
#include "window_test_main.h"

int main(int argc, char** argv) { return tessaly::testing::RunWindowTests<tessaly::app::CTessalyApp>(argc, argv); }
