// The start-up benchmark's second yardstick: the empty dialog with one line of text in it, the
// least a window that shows any text does (the font configuration loaded, a font opened, a line
// shaped and drawn).
#include <QApplication>
#include <QDialog>
#include <QLabel>

#include "first_paint.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    FirstPaintReporter reporter([](QWidget* w) { return qobject_cast<QDialog*>(w) != nullptr; });
    app.installEventFilter(&reporter);
    QDialog dialog;
    const QLabel label(QStringLiteral("Not connected"), &dialog);
    dialog.exec();
    return 0;
}
