// One run of the program's settings, as a separate process: "write SECTION KEY VALUE" or
// "read SECTION KEY" (prints the value). Lets a test prove that what one run writes the next
// one reads.
#include <cstdio>
#include <cstring>

#include "private_settings.h"
#include "window/shell/profile_app.h"

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    tessaly::testing::KeepSettingsIn(qgetenv("XDG_CONFIG_HOME").toStdString());
    tessaly::app::CProfileApp app(argc, argv);
    const QString section = QString::fromUtf8(argv[2]);
    const QString key = QString::fromUtf8(argv[3]);
    if (std::strcmp(argv[1], "write") == 0 && argc == 5) {
        return app.WriteProfileString(section, key, QString::fromUtf8(argv[4])) ? 0 : 1;
    }
    if (std::strcmp(argv[1], "read") == 0) {
        std::fputs(app.GetProfileString(section, key).toUtf8().constData(), stdout);
        return 0;
    }
    return 2;
}
