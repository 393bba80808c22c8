// The open-file dialog of the Firmware page behind a small interface, so that tests can answer
// it in place of a user.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace tessaly {

class IFileChooser {
public:
    virtual ~IFileChooser() = default;
    // Lets the user choose one or more existing files, starting in `startFolder` (empty: where
    // the platform likes). Returns their full paths in the dialog's order; empty when cancelled.
    virtual QStringList ChooseFiles(QWidget* parent, const QString& startFolder) = 0;
};

// The platform's modal open-file dialog: several files, each of which must exist, "All files".
class CFileDialogChooser : public IFileChooser {
public:
    QStringList ChooseFiles(QWidget* parent, const QString& startFolder) override;
};

}  // namespace tessaly
