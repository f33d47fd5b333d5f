/*
 * Builds the program's QApplication, loads its window through the caller's loader from ZvBundle's
 * Resources path, and reaches the window's hooks through Send, which looks up a no-argument
 * invokable by its signature. Terminate reads a handler and records a status, both kept under one
 * mutex, so SetTerminateHandler, Terminate and LastTerminateStatus share state without tearing it.
 */
#include "platform/qt/ZvApplication.h"

#include <QApplication>
#include <QList>
#include <QMetaMethod>
#include <QPointer>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/qt/ZvBundle.h"

namespace {

// Guards g_terminateHandler and g_lastStatus; every read and write of either takes it.
std::mutex g_handlerMutex;
std::function<void()> g_terminateHandler;
int g_lastStatus = 0;

}  // namespace

bool ZvApplication::Send(QObject* obj, const char* method) {
    if (obj == nullptr) {
        return false;
    }
    // indexOfMethod needs the full signature, so "awakeFromNib" becomes "awakeFromNib()"; a method
    // of that name that takes arguments never matches.
    const QByteArray signature = QByteArray(method) + "()";
    const int index = obj->metaObject()->indexOfMethod(signature.constData());
    if (index < 0) {
        return false;
    }
    // DirectConnection runs the method now on the calling thread; the answer is whether invoke
    // succeeded.
    return obj->metaObject()->method(index).invoke(obj, Qt::DirectConnection);
}

void ZvApplication::AwakeFromNib(QObject* top) {
    if (top == nullptr) {
        return;
    }
    // Waking an object can destroy others (a text view that loads a document
    // drops its old text objects), so every object is held by a guard.
    QList<QPointer<QObject>> loaded;
    loaded.append(top);
    // Every descendant is collected before any is woken, so objects made during waking are not
    // sent awakeFromNib.
    for (QObject* child : top->findChildren<QObject*>()) {
        loaded.append(child);
    }
    for (const QPointer<QObject>& obj : loaded) {
        // A QPointer turns null once its object is deleted, which is how an object destroyed by an
        // earlier wake-up is skipped.
        if (!obj.isNull()) {
            Send(obj.data(), "awakeFromNib");
        }
    }
}

int ZvApplication::Main(int argc, char** argv, const QString& interfaceName,
                        const InterfaceLoader& load) {
    QApplication app(argc, argv);
    const QString resources = ZvBundle::ResourcesPath();
    QWidget* window = nullptr;
    // No loader, or an empty Resources path because the folder is missing, skips loading and ends
    // in the error below.
    if (load && !resources.isEmpty()) {
        window = load(resources + QLatin1Char('/') + interfaceName);
    }
    if (window == nullptr) {
        std::fprintf(stderr, "%s: cannot load the interface description %s\n",
                     argc > 0 ? argv[0] : "program", qPrintable(interfaceName));
        return 1;
    }
    // Sent before the event loop starts; a window without the method is simply not told.
    Send(window, "applicationDidFinishLaunching");
    const int status = app.exec();
    // Deleted after exec returns, while the QApplication still exists.
    delete window;
    return status;
}

void ZvApplication::Terminate() {
    Terminate(0);
}

void ZvApplication::Terminate(int status) {
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> lock(g_handlerMutex);
        // The handler is copied and the lock released before it runs, so a handler that calls
        // SetTerminateHandler or LastTerminateStatus cannot deadlock on the non-recursive mutex.
        handler = g_terminateHandler;
        g_lastStatus = status;
    }
    if (handler) {
        handler();
        return;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    // _Exit runs no atexit handlers or static destructors, so without the flushes above buffered
    // output would be lost.
    std::_Exit(status);
}

int ZvApplication::LastTerminateStatus() {
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    return g_lastStatus;
}

void ZvApplication::SetTerminateHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    g_terminateHandler = std::move(handler);
}
