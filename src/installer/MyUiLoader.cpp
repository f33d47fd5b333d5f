/*
 * Builds widget trees from UI description files stored in the bundle, with the installer's own
 * window and page classes creatable by name. LoadFile reads the file, loads it through a fresh
 * loader and then lets ZvApplication run its awake step on the result.
 */
#include "installer/MyUiLoader.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>

#include "installer/MyAgreeView.h"
#include "installer/MyChooseView.h"
#include "installer/MyFinishedView.h"
#include "installer/MyInstallerWindow.h"
#include "installer/MyNoFlashView.h"
#include "installer/MyProgressView.h"
#include "installer/MyTitleView.h"
#include "platform/qt/ZvApplication.h"
#include "platform/qt/ZvBundleFile.h"

// Each name registered here is mapped to its class, so a description can create the installer's
// own widgets by that name.
MyUiLoader::MyUiLoader(QObject* parent) : ZRUiLoader(parent) {
    RegisterWidgetClass<MyInstallerWindow>(QStringLiteral("MyInstallerWindow"));
    RegisterWidgetClass<MyTitleView>(QStringLiteral("MyTitleView"));
    RegisterWidgetClass<MyAgreeView>(QStringLiteral("MyAgreeView"));
    RegisterWidgetClass<MyChooseView>(QStringLiteral("MyChooseView"));
    RegisterWidgetClass<MyProgressView>(QStringLiteral("MyProgressView"));
    RegisterWidgetClass<MyFinishedView>(QStringLiteral("MyFinishedView"));
    RegisterWidgetClass<MyNoFlashView>(QStringLiteral("MyNoFlashView"));
}

QWidget* MyUiLoader::LoadFile(const QString& uiPath) {
    QByteArray description;
    QString why;
    // A file that cannot be read gives only a warning with the reader's reason, and a null result.
    if (!ZvBundleFile::Read(uiPath, &description, &why)) {
        qWarning("%s", qPrintable(why));
        return nullptr;
    }
    QBuffer file(&description);
    file.open(QIODevice::ReadOnly);
    MyUiLoader loader;
    // Pictures named in the description are files beside it.
    loader.setWorkingDirectory(QFileInfo(uiPath).absoluteDir());
    QWidget* top = loader.load(&file);
    ZvApplication::AwakeFromNib(top);
    return top;
}
