// Access to the compiled-in pictures.
#include "resources.h"

// Q_INIT_RESOURCE cannot be used inside a namespace, so it is wrapped in a file-scope function.
static void RegisterTessalyResources() { Q_INIT_RESOURCE(resources); }

namespace tessaly::res {

void InitResources() {
    // The function-local static runs the registration once, even when several threads call in at
    // the same time.
    static const bool registered = (RegisterTessalyResources(), true);
    (void)registered;
}

QIcon AppIcon() {
    InitResources();
    QIcon icon;
    // Four sizes of the same icon; Qt picks the closest one for each place it is drawn.
    for (int size : {16, 32, 48, 256}) icon.addFile(QStringLiteral(":/res/tessaly-%1.png").arg(size));
    return icon;
}

QPixmap StateIconNotConnected() {
    InitResources();
    return QPixmap(QString::fromLatin1(kStateNotConnectedPath));
}

QPixmap StateIconConnected() {
    InitResources();
    return QPixmap(QString::fromLatin1(kStateConnectedPath));
}

QPixmap DropFrame() {
    InitResources();
    return QPixmap(QString::fromLatin1(kDropFramePath));
}

}  // namespace tessaly::res
