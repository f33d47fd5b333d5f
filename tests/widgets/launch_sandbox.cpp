/*
 * Builds a throwaway desktop for the launch tests: a temporary folder holding user and system
 * application folders and two shell-script fakes on PATH, each logging its arguments one per line.
 * Every environment change goes through SetEnv or UnsetEnv, which record the first value seen so
 * the destructor can put it back. Fence starts both fakes with a numbered marker and waits for
 * that marker in each log, and the log readers drop marker lines so callers see only real calls.
 */
#include "launch_sandbox.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

namespace {

const QString kFencePrefix = QStringLiteral("zv-sandbox-fence-");

QStringList ReadLog(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // A missing log reads as no calls, and empty lines are dropped.
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The log without the sandbox's own markers.
QStringList ReadCalls(const QString& path) {
    QStringList calls = ReadLog(path);
    calls.removeIf([](const QString& line) { return line.startsWith(kFencePrefix); });
    return calls;
}

bool WaitForLines(const QString& path, int count) {
    // Polls for up to ten seconds while processing events; marker lines do not count toward the
    // total.
    return QTest::qWaitFor([&] { return ReadCalls(path).size() >= count; }, 10000);
}

bool WaitForLine(const QString& path, const QString& line) {
    // Reads the raw log, because the line sought is itself a marker.
    return QTest::qWaitFor([&] { return ReadLog(path).contains(line); }, 10000);
}

}  // namespace

LaunchSandbox::LaunchSandbox() : m_Dir(QDir::tempPath() + QStringLiteral("/zv widgets-XXXXXX")) {
    // If the folder cannot be made, the environment is left untouched and IsValid stays false.
    if (!m_Dir.isValid()) {
        return;
    }
    const QString root = m_Dir.path();
    QDir(root).mkpath(QStringLiteral("home data/applications"));
    QDir(root).mkpath(QStringLiteral("system data/applications"));
    QDir(root).mkpath(QStringLiteral("bin"));
    WriteScript(root + QStringLiteral("/bin/xdg-open"), root + QStringLiteral("/opener.log"));
    WriteScript(root + QStringLiteral("/bin/fake browser"), root + QStringLiteral("/browser.log"));

    SetEnv("XDG_DATA_HOME", (root + QStringLiteral("/home data")).toUtf8());
    SetEnv("XDG_DATA_DIRS", (root + QStringLiteral("/system data")).toUtf8());
    // The sandbox's bin folder comes first, so a bare xdg-open resolves to the fake before any
    // real one.
    SetEnv("PATH", (root + QStringLiteral("/bin:")).toUtf8() + qgetenv("PATH"));
    UnsetEnv("BROWSER");
    UnsetEnv("DEFAULT_BROWSER");
    m_bValid = true;
}

LaunchSandbox::~LaunchSandbox() {
    // Each variable gets back the value it had before its first change, and one that was unset is
    // unset again.
    for (const auto& [name, value] : m_SavedEnv) {
        if (value) {
            qputenv(name.constData(), *value);
        } else {
            qunsetenv(name.constData());
        }
    }
}

QString LaunchSandbox::QuotedBrowser() const {
    return QLatin1Char('"') + Root() + QStringLiteral("/bin/fake browser\"");
}

void LaunchSandbox::AddEntry(const QString& identifier, const QString& contents, bool systemWide) {
    const QString folder =
        systemWide ? QStringLiteral("/system data") : QStringLiteral("/home data");
    QFile file(Root() + folder + QStringLiteral("/applications/") + identifier +
               QStringLiteral(".desktop"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(contents.toUtf8());
    }
}

QStringList LaunchSandbox::OpenerCalls() const {
    return ReadCalls(Root() + QStringLiteral("/opener.log"));
}

QStringList LaunchSandbox::BrowserCalls() const {
    return ReadCalls(Root() + QStringLiteral("/browser.log"));
}

bool LaunchSandbox::WaitForOpener(int count) const {
    return WaitForLines(Root() + QStringLiteral("/opener.log"), count);
}

bool LaunchSandbox::WaitForBrowser(int count) const {
    return WaitForLines(Root() + QStringLiteral("/browser.log"), count);
}

bool LaunchSandbox::Fence() {
    // The counter makes each marker unique, so a marker left by an earlier fence cannot satisfy
    // this one; the first is zv-sandbox-fence-1.
    const QString marker = kFencePrefix + QString::number(++m_Fences);
    const QString opener = Root() + QStringLiteral("/bin/xdg-open");
    const QString browser = Root() + QStringLiteral("/bin/fake browser");
    return QProcess::startDetached(opener, {marker}) &&
           QProcess::startDetached(browser, {marker}) &&
           WaitForLine(Root() + QStringLiteral("/opener.log"), marker) &&
           WaitForLine(Root() + QStringLiteral("/browser.log"), marker);
}

void LaunchSandbox::SetEnv(const char* name, const QByteArray& value) {
    // Only the first change records the original, so later changes to the same variable cannot
    // overwrite the value the destructor restores.
    if (m_SavedEnv.find(name) == m_SavedEnv.end()) {
        m_SavedEnv[name] =
            qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    }
    qputenv(name, value);
}

void LaunchSandbox::UnsetEnv(const char* name) {
    if (m_SavedEnv.find(name) == m_SavedEnv.end()) {
        m_SavedEnv[name] =
            qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    }
    qunsetenv(name);
}

void LaunchSandbox::WriteScript(const QString& path, const QString& log) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return;
    }
    // The log path goes inside single quotes so its space survives; the sleep is zero seconds
    // unless the variable is set.
    file.write(QStringLiteral("#!/bin/sh\nsleep \"${ZV_TEST_LATE_STANDIN:-0}\"\n"
                              "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\n")
                   .arg(log)
                   .toUtf8());
    // Owner read, write and execute, so both PATH lookup and startDetached can run the script.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
