#include "window/app/tessaly_app.h"

#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "window/app/tessaly_dlg.h"
#include "window/shell/core_words.h"
#include "window/translations/translations.h"
#include "link/usb_api.h"
#include "platform/font_configuration.h"

namespace tessaly::app {

bool CFontConfigPreload::CanLoadAside() {
    for (const char* name : {"DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"}) {
        if (std::getenv(name) != nullptr) return false;
    }
    return true;
}

CFontConfigPreload::CFontConfigPreload() {
    // Without a thread Qt loads the configuration itself when it first needs a font.
    if (CanLoadAside()) m_loader = std::thread(platform::LoadFontConfiguration);
}

CFontConfigPreload::~CFontConfigPreload() { WaitForFontConfig(); }

void CFontConfigPreload::WaitForFontConfig() {
    if (m_loader.joinable()) m_loader.join();
}

CTessalyApp::CTessalyApp(int& argc, char** argv) : CProfileApp(argc, argv) {
    // Joined here rather than before the first font is used: nothing but the application object
    // is worth overlapping, and the environment is free to change once the constructor returns.
    WaitForFontConfig();
}

int CTessalyApp::InitInstance() {
    InstallTranslations(UserLanguage());
    std::string why;
    const UsbApi* usb = LoadUsbLibrary(&why);
    if (usb == nullptr) {
        std::fprintf(stderr, "tessaly: %s\n", why.c_str());
        QMessageBox box(QMessageBox::Critical, CoreWords(QString::fromLatin1(kErrorCaption)),
                        CoreWords(QString::fromLatin1(kNoUsbLibraryText)), QMessageBox::Ok, nullptr);
        box.exec();
        return 0;
    }
    // The window's link starts the library (usb_init, usb_find_busses) itself, after its first
    // paint.
    CTessalyDlg dlg(*usb);
    dlg.exec();
    return 0;
}

}  // namespace tessaly::app
