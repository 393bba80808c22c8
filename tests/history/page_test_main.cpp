// Main of the History page tests: the offscreen platform, settings in a fresh temporary folder,
// and the application object the page reads its settings through.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "profile_app.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir config;
    if (!config.isValid()) return 1;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    tessaly::app::CProfileApp app(argc, argv);
    return RUN_ALL_TESTS();
}
