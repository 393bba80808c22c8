// The settings store: per user, under KORVAL/Tessaly, section "Config"; a missing value reads
// as empty text; what one run writes the next run reads.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "window/shell/profile_app.h"

namespace tessaly::app {
namespace {

// Runs the settings probe as its own process with the given config folder.
QString Probe(const QString& configHome, const QStringList& args, int* exitCode) {
    // Each call starts a fresh probe process whose settings land under `configHome` through
    // XDG_CONFIG_HOME. The offscreen platform lets it run without a display.
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(TESSALY_SETTINGS_PROBE), args);
    // If the probe crashes, its exit status is not NormalExit and the caller sees -1 instead of a
    // misleading exit code.
    probe.waitForFinished(30000);
    *exitCode = probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1;
    // For "read", the probe prints the value with no trailing newline, so the output compares
    // exactly against the stored text.
    return QString::fromUtf8(probe.readAllStandardOutput());
}

// Asks the in-process application directly, not a probe. An unknown key and an unknown section
// both give a null QString.
TEST(SettingsTest, MissingValueReadsAsEmptyText) {
    CProfileApp* app = CProfileApp::Instance();
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->GetProfileString(QStringLiteral("Config"), QStringLiteral("NO_SUCH_KEY")), QString());
    EXPECT_EQ(app->GetProfileString(QStringLiteral("NoSection"), QStringLiteral("PATH_FIRMWARE")), QString());
}

TEST(SettingsTest, WhatOneRunWritesTheNextReads) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Each value must survive a write in one process and a read in the next unchanged. The values
    // cover backslashes, a space, non-Latin letters, characters that mean something in INI syntax,
    // and the empty string.
    const QStringList values = {
        QStringLiteral("/home/user/firmware/"), QStringLiteral("D:\\fw\\"),
        QStringLiteral("/tmp/with space/Прошивка/"), QStringLiteral("a=b;c,\"d\"#e"), QString()};
    for (const QString& value : values) {
        SCOPED_TRACE(value.toStdString());
        int code = -1;
        // Only the exit code matters here. The probe maps a failed WriteProfileString to 1.
        Probe(home.path(), {QStringLiteral("write"), QStringLiteral("Config"), QStringLiteral("PATH_FIRMWARE"), value}, &code);
        ASSERT_EQ(code, 0);
        EXPECT_EQ(Probe(home.path(), {QStringLiteral("read"), QStringLiteral("Config"), QStringLiteral("PATH_FIRMWARE")}, &code),
                  value);
        EXPECT_EQ(code, 0);
    }
    // Per user, under the company and application names, in section Config.
    QFile file(home.filePath(QStringLiteral("KORVAL/Tessaly.conf")));
    // The file left by the last write sits under the company folder, named after the application.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("[Config]"));
    EXPECT_TRUE(text.contains("PATH_FIRMWARE="));
}

TEST(SettingsTest, KeysDoNotOverwriteEachOther) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    int code = -1;
    // Two keys written by separate runs into one section must both remain.
    Probe(home.path(), {QStringLiteral("write"), QStringLiteral("Config"), QStringLiteral("PATH_FIRMWARE"), QStringLiteral("/fw/")}, &code);
    ASSERT_EQ(code, 0);
    Probe(home.path(), {QStringLiteral("write"), QStringLiteral("Config"), QStringLiteral("PATH_SAVEIMG"), QStringLiteral("/img/")}, &code);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(Probe(home.path(), {QStringLiteral("read"), QStringLiteral("Config"), QStringLiteral("PATH_FIRMWARE")}, &code),
              QStringLiteral("/fw/"));
    EXPECT_EQ(Probe(home.path(), {QStringLiteral("read"), QStringLiteral("Config"), QStringLiteral("PATH_SAVEIMG")}, &code),
              QStringLiteral("/img/"));
}

TEST(SettingsTest, AWriteThatCannotBeStoredIsReported) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // A file where the company folder belongs: no user, root included, can store the value.
    QFile blocker(home.filePath(QStringLiteral("KORVAL")));
    // An empty file named KORVAL stops the company folder from being created, so the probe's write
    // must fail with exit code 1.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    int code = -1;
    Probe(home.path(), {QStringLiteral("write"), QStringLiteral("Config"), QStringLiteral("PATH_FIRMWARE"), QStringLiteral("/fw/")}, &code);
    EXPECT_EQ(code, 1);
}

}  // namespace
}  // namespace tessaly::app
