#pragma once

#include <QString>
#include <memory>

class QLockFile;

namespace lab {

// The rule that one user runs one copy of the program: a lock file named after the user,
// held while the program runs. A lock left behind by a copy that ended without releasing it
// (a crash) belongs to no running process and is taken over.
class SingleInstance {
public:
    SingleInstance();
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the lock. False when another running copy holds it.
    bool acquire();
    bool held() const;

    // The folder of the lock: the one set here, else $LAB_INSTANCE_LOCK_DIR, else the
    // user's runtime folder, else the temporary folder.
    static QString lockFolder();
    static void setLockFolder(const QString& folder); // empty: back to the default
    static QString lockFilePath();

private:
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace lab
