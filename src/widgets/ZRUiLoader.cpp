/*
 * A QUiLoader that builds the installer's own widget classes by name from registered factories and
 * leaves every other class name to Qt's built-in loader. LoadInterface loads a .ui document and
 * then hands the root of the built tree to ZvApplication::AwakeFromNib.
 */
#include "widgets/ZRUiLoader.h"

#include <QIODevice>

#include "platform/qt/ZvApplication.h"
#include "widgets/MyBackgroundView.h"
#include "widgets/ZRClickableImageView.h"
#include "widgets/ZRClickableTextField.h"
#include "widgets/ZRColorView.h"
#include "widgets/ZRDropShadowTextField.h"
#include "widgets/ZRImageBgView.h"

ZRUiLoader::ZRUiLoader(QObject* parent) : QUiLoader(parent) {
    // Registering here lets each loader build these six class names from construction on, before
    // any load.
    RegisterWidgetClass<ZRColorView>(QStringLiteral("ZRColorView"));
    RegisterWidgetClass<ZRDropShadowTextField>(QStringLiteral("ZRDropShadowTextField"));
    RegisterWidgetClass<ZRImageBgView>(QStringLiteral("ZRImageBgView"));
    RegisterWidgetClass<MyBackgroundView>(QStringLiteral("MyBackgroundView"));
    RegisterWidgetClass<ZRClickableImageView>(QStringLiteral("ZRClickableImageView"));
    RegisterWidgetClass<ZRClickableTextField>(QStringLiteral("ZRClickableTextField"));
}

void ZRUiLoader::RegisterWidgetClass(const QString& className, WidgetFactory factory) {
    m_Factories.insert(className, std::move(factory));
}

bool ZRUiLoader::IsRegisteredClass(const QString& className) const {
    return m_Factories.contains(className);
}

QWidget* ZRUiLoader::createWidget(const QString& className, QWidget* parent, const QString& name) {
    // Names without a factory go to QUiLoader, so standard Qt widgets in the same .ui file still
    // load.
    const auto factory = m_Factories.constFind(className);
    if (factory == m_Factories.constEnd()) {
        return QUiLoader::createWidget(className, parent, name);
    }
    QWidget* widget = (*factory)(parent);
    if (widget != nullptr) {
        // A factory receives only the parent, so the object name from the .ui file is set here; a
        // null widget is passed back as it is.
        widget->setObjectName(name);
    }
    return widget;
}

QWidget* ZRUiLoader::LoadInterface(QIODevice* device, QWidget* parentWidget) {
    QWidget* root = load(device, parentWidget);
    if (root == nullptr) {
        return nullptr;
    }
    // Waking runs only for a root that loaded, after its whole tree has been built.
    ZvApplication::AwakeFromNib(root);
    return root;
}
