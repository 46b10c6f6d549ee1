#include "equipment/TemporaryFolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace equipment {
namespace {

// base/name/ as a folder of this user alone: created with mode 0700, or, when
// it exists, a real folder (not a link) owned by this user that nobody else
// may write to. Empty when that cannot be had.
QString privateFolder(const QString& base, const QString& name) {
    if (base.isEmpty() || !QDir(base).exists()) return {};
    const QString folder = QDir(base).absoluteFilePath(name);
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return {};
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return {};
    return folder + u'/';
}

}  // namespace

QString PastaTemporaria() {
    // One folder per user: the system's temporary folder is shared by all.
    const QString user = QString::number(::geteuid());
    QString folder = privateFolder(QDir::tempPath(), QStringLiteral("QUORINTA-") + user);
    if (folder.isEmpty())
        folder = privateFolder(QStringLiteral("/var/tmp"), QStringLiteral("ZENIR-") + user);
    if (folder.isEmpty()) {
        // Someone else holds both names: the user's own cache folder.
        const QString cache = QDir::home().absoluteFilePath(QStringLiteral(".cache"));
        QDir().mkpath(cache);
        folder = privateFolder(cache, QStringLiteral("QUORINTA"));
    }
    return folder;
}

}  // namespace equipment
