// What every test program of the window and its pages does in main: the offscreen platform
// unless another is asked for, settings in a fresh temporary folder (never the developer's
// own), and the application object the window and pages expect.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QTemporaryDir>

#include "private_settings.h"

namespace tessaly::testing {

template <class Application>
int RunWindowTests(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir config;
    if (!config.isValid()) return 1;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    KeepSettingsIn(config.path().toStdString());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    return RUN_ALL_TESTS();
}

}  // namespace tessaly::testing
