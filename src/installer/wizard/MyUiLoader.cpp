/*
 * Builds the installer's window and pages from an interface description file. The constructor
 * registers the installer's own classes by name so the loader can make them, and LoadFile then
 * wakes every built object once the whole tree exists.
 */
#include "installer/wizard/MyUiLoader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "installer/wizard/MyAgreeView.h"
#include "installer/wizard/MyChooseView.h"
#include "installer/wizard/MyFinishedView.h"
#include "installer/wizard/MyInstallerWindow.h"
#include "installer/wizard/MyNoFlashView.h"
#include "installer/wizard/MyProgressView.h"
#include "installer/wizard/MyTitleView.h"
#include "platform/qt/ZvApplication.h"

// These names must match the class names written in the interface description, or those widgets
// are not built as these classes.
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
    QFile file(uiPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return nullptr;
    }
    // A fresh loader per file carries the registrations made in its constructor and its own
    // working directory.
    MyUiLoader loader;
    // Pictures named in the description are files beside it.
    loader.setWorkingDirectory(QFileInfo(uiPath).absoluteDir());
    QWidget* top = loader.load(&file);
    // Waking happens after the whole tree is built, so each view's outlet lookups can find their
    // children.
    ZvApplication::AwakeFromNib(top);
    return top;
}
