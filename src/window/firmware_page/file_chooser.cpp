/*
 * Shows the platform's open-file dialog for several files under a translated "All files" filter;
 * cancelling returns an empty list.
 */
#include "window/firmware_page/file_chooser.h"

#include <QCoreApplication>
#include <QFileDialog>

namespace tessaly {

QStringList CFileDialogChooser::ChooseFiles(QWidget* parent, const QString& startFolder) {
    return QFileDialog::getOpenFileNames(parent, QFileDialog::tr("Open"), startFolder,
                                         QCoreApplication::translate("tessaly::CFileDialogChooser", "All files (*)"));
}

}  // namespace tessaly
