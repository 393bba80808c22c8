// The start-up probe of tessaly: the program's own start-up (application object, USB library
// check, main window run modally) with a reporter of the main window's first paint.
#include "first_paint.h"
#include "window/app/tessaly_app.h"
#include "window/app/tessaly_dlg.h"

int main(int argc, char** argv) {
    tessaly::app::CTessalyApp app(argc, argv);
    FirstPaintReporter reporter([](QWidget* w) { return qobject_cast<tessaly::app::CTessalyDlg*>(w) != nullptr; });
    app.installEventFilter(&reporter);
    return app.InitInstance();
}
