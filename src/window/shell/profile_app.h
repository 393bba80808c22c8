// The application object as every part of the window sees it: a QApplication that also keeps
// the per-user settings (company "KORVAL", application "Tessaly"). The pages reach the settings
// through CProfileApp::Instance(); the start-up itself lives in CTessalyApp, derived from this.
#pragma once

#include <QApplication>
#include <QString>

#include "base/settings.h"

namespace tessaly::app {

inline constexpr const char* kSettingsCompany = "KORVAL";
inline constexpr const char* kSettingsApplication = "Tessaly";

class CProfileApp : public QApplication {
public:
    CProfileApp(int& argc, char** argv);

    // The one application object, or null when the running QApplication is not ours.
    static CProfileApp* Instance();

    // A missing value reads as empty text.
    QString GetProfileString(const QString& section, const QString& key) const;
    // False when the value could not be stored (the settings file cannot be written).
    bool WriteProfileString(const QString& section, const QString& key, const QString& value);
};

}  // namespace tessaly::app
