// Settings: on Linux QSettings keeps them in $XDG_CONFIG_HOME/KORVAL/Tessaly.conf.
#include "window/shell/profile_app.h"

#include <QSettings>

namespace tessaly::app {
namespace {

// Section "Window" and key "Width" give the QSettings path "Window/Width".
QString Key(const QString& section, const QString& key) { return section + QLatin1Char('/') + key; }

}  // namespace

CProfileApp::CProfileApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QString::fromLatin1(kSettingsApplication));
}

// dynamic_cast gives null both for a different application class and for no application at all.
CProfileApp* CProfileApp::Instance() { return dynamic_cast<CProfileApp*>(QCoreApplication::instance()); }

QString CProfileApp::GetProfileString(const QString& section, const QString& key) const {
    const QSettings settings(QString::fromLatin1(kSettingsCompany), QString::fromLatin1(kSettingsApplication));
    // Each call opens the settings anew by company and application name; a missing key reads as
    // empty text.
    return settings.value(Key(section, key)).toString();
}

bool CProfileApp::WriteProfileString(const QString& section, const QString& key, const QString& value) {
    QSettings settings(QString::fromLatin1(kSettingsCompany), QString::fromLatin1(kSettingsApplication));
    settings.setValue(Key(section, key), value);
    // sync writes at once, so status reports whether storing failed.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

}  // namespace tessaly::app
