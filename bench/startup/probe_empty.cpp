// The start-up benchmark's yardstick: the least a Qt Widgets program does to show a window, an
// empty dialog run modally.
#include <QApplication>
#include <QDialog>

#include "first_paint.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    FirstPaintReporter reporter([](QWidget*) { return true; });
    app.installEventFilter(&reporter);
    QDialog dialog;
    dialog.exec();
    return 0;
}
