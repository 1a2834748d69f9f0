#include "SingleInstance.h"

#include <QDir>
#include <QLockFile>
#include <QRegularExpression>
#include <QStandardPaths>

namespace lab {

namespace {

QString& folderOverride() {
    static QString folder;
    return folder;
}

// The user's login name, reduced to characters that are safe in a file name.
QString userTag() {
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_.-]"));
    user.replace(unsafe, QStringLiteral("_"));
    if (user.isEmpty() || user.startsWith(u'.'))
        user.prepend(QStringLiteral("user"));
    return user;
}

} // namespace

SingleInstance::SingleInstance() = default;
SingleInstance::~SingleInstance() = default; // QLockFile releases the lock

QString SingleInstance::lockFolder() {
    if (!folderOverride().isEmpty())
        return folderOverride();
    const QString fromEnv = qEnvironmentVariable("LAB_INSTANCE_LOCK_DIR");
    if (!fromEnv.isEmpty())
        return QDir::cleanPath(fromEnv);
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return runtime;
    return QDir::tempPath();
}

void SingleInstance::setLockFolder(const QString& folder) {
    folderOverride() = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
}

QString SingleInstance::lockFilePath() {
    return QDir(lockFolder()).filePath(QStringLiteral("labinquiry-%1.lock").arg(userTag()));
}

bool SingleInstance::acquire() {
    if (held())
        return true;
    QDir().mkpath(lockFolder());
    auto lock = std::make_unique<QLockFile>(lockFilePath());
    // Only a lock whose process no longer runs counts as stale, however old it is: a copy
    // that has been running for hours still holds its lock.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        m_lock = std::move(lock);
        return true;
    }
    if (lock->error() == QLockFile::LockFailedError)
        return false;
    // The lock cannot be written at all (no such folder, no permission): the rule cannot be
    // checked, and refusing to start would lock every user out; the program runs.
    return true;
}

bool SingleInstance::held() const {
    return m_lock && m_lock->isLocked();
}

} // namespace lab
