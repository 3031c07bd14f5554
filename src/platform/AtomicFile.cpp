#include "platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kPrivateMode = 0600;

Status failure(int error, const QString &what, const QString &path)
{
    return Status::failure(error,
                           QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(error))));
}

bool writeAll(int fd, const QByteArray &contents)
{
    const char *data = contents.constData();
    qsizetype left = contents.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

} // namespace

namespace AtomicFile {

Status write(const QString &path, const QByteArray &contents, Durability durability)
{
    if (path.isEmpty())
        return Status::failure(ENOENT, QStringLiteral("empty path"));
    if (QFileInfo(path).isDir())
        return Status::failure(EISDIR, QStringLiteral("a folder stands at %1").arg(path));

    const QByteArray target = QFile::encodeName(path);
    QByteArray temporary = target + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return failure(errno, QStringLiteral("cannot write"), path);
    // mkostemp asks for 0600 but the umask may take bits away; set it exactly.
    bool ok = ::fchmod(fd, kPrivateMode) == 0 && writeAll(fd, contents) &&
              (durability == Durability::Unsynced || ::fsync(fd) == 0);
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temporary.constData(), target.constData()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temporary.constData());
        return failure(error, QStringLiteral("cannot write"), path);
    }
    return Status::success();
}

Status createEmpty(const QString &path)
{
    if (path.isEmpty())
        return Status::failure(ENOENT, QStringLiteral("empty path"));
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateMode);
    if (fd < 0)
        return failure(errno, QStringLiteral("cannot create"), path);
    const bool ok = ::fchmod(fd, kPrivateMode) == 0;
    const int error = errno;
    ::close(fd);
    if (!ok) {
        ::unlink(QFile::encodeName(path).constData());
        return failure(error, QStringLiteral("cannot create"), path);
    }
    return Status::success();
}

} // namespace AtomicFile
