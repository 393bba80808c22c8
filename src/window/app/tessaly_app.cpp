#include "tessaly_app.h"

#include <QMessageBox>

#include <cstdio>
#include <string>

#include "tessaly_dlg.h"
#include "usb_api.h"

namespace tessaly::app {

CTessalyApp::CTessalyApp(int& argc, char** argv) : CProfileApp(argc, argv) {}

int CTessalyApp::InitInstance() {
    std::string why;
    const UsbApi* usb = LoadUsbLibrary(&why);
    if (usb == nullptr) {
        std::fprintf(stderr, "tessaly: %s\n", why.c_str());
        QMessageBox box(QMessageBox::Critical, QString::fromLatin1(kErrorCaption),
                        QString::fromLatin1(kNoUsbLibraryText), QMessageBox::Ok, nullptr);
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
