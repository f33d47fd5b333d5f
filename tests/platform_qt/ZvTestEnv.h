// Helpers for tests of the Qt side: environment variables set for one scope,
// small files and executable scripts written into a temporary folder,
// waiting for a file that another process writes, and a gate that holds a
// stand-in script until the test lets it go on.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QThread>

#include <cstdlib>
#include <string>

// Sets (or, with unset, removes) one environment variable until the end of
// the scope, then restores what was there.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const QString& value) : m_name(name) {
        Save();
        qputenv(name, value.toUtf8());
    }
    explicit ScopedEnv(const char* name) : m_name(name) {
        Save();
        qunsetenv(name);
    }
    ~ScopedEnv() {
        if (m_had) {
            qputenv(m_name.c_str(), m_old);
        } else {
            qunsetenv(m_name.c_str());
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    void Save() {
        m_had = qEnvironmentVariableIsSet(m_name.c_str());
        m_old = qgetenv(m_name.c_str());
    }
    std::string m_name;
    QByteArray m_old;
    bool m_had = false;
};

inline bool WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes a /bin/sh script and makes it executable.
inline bool WriteScript(const QString& path, const QByteArray& body) {
    if (!WriteFile(path, "#!/bin/sh\n" + body)) {
        return false;
    }
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                           QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                           QFileDevice::ExeOther);
}

// Waits (processing events) until path exists and is not empty, at most
// timeoutMs; answers whether it did.
inline bool WaitForFile(const QString& path, int timeoutMs = 10000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (QFileInfo(path).size() > 0) {
            return true;
        }
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    return QFileInfo(path).size() > 0;
}

// Waits (processing events) until the file at path holds at least count
// lines, at most timeoutMs; answers its lines.
inline QStringList WaitForLines(const QString& path, int count, int timeoutMs = 10000) {
    QDeadlineTimer deadline(timeoutMs);
    QStringList lines;
    for (;;) {
        lines = QString::fromUtf8(ReadFile(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (lines.size() >= count || deadline.hasExpired()) {
            return lines;
        }
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
}

// A FIFO through which a test lets a stand-in script go on at the moment it
// chooses: the script runs ShellWait() where it must wait, and each Release()
// lets one wait through. The test holds the FIFO open for reading and
// writing, so a release never blocks and is kept until the script reads it;
// once the gate is gone the script reads the end of the file and goes on.
class ScriptGate {
  public:
    explicit ScriptGate(const QString& path) : m_path(path) {
        const QByteArray name = QFile::encodeName(path);
        if (mkfifo(name.constData(), 0600) == 0) {
            m_fd = open(name.constData(), O_RDWR | O_CLOEXEC);
        }
    }
    ~ScriptGate() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    ScriptGate(const ScriptGate&) = delete;
    ScriptGate& operator=(const ScriptGate&) = delete;

    bool IsValid() const { return m_fd >= 0; }
    // A shell line that waits for one release, at most a minute (that
    // bound only ends a test that has already failed).
    QByteArray ShellWait() const {
        return "timeout 60 sh -c 'read zv_gate' < '" + QFile::encodeName(m_path) + "'\n";
    }
    bool Release() { return m_fd >= 0 && write(m_fd, "go\n", 3) == 3; }

  private:
    QString m_path;
    int m_fd = -1;
};
