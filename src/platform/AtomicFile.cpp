#include "platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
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

// Copies the rest of from into to, by the kernel where it can, otherwise
// through a buffer. False with errno set.
bool copyAll(int from, int to)
{
    bool kernel = true;
    for (;;) {
        const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, size_t(1) << 30, 0);
        if (n == 0)
            return true;
        if (n > 0)
            continue;
        if (errno == EINTR)
            continue;
        // Not between these files (another file system, an old kernel):
        // both offsets are still where the last whole chunk left them.
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EPERM) {
            kernel = false;
            break;
        }
        return false;
    }
    if (kernel)
        return true;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(from, buffer.data(), size_t(buffer.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!writeAll(to, QByteArray::fromRawData(buffer.constData(), n)))
            return false;
    }
}

// A temporary file beside target, private to the user; -1 with errno set.
int openTemporary(const QByteArray &target, QByteArray *temporary)
{
    *temporary = target + ".XXXXXX";
    const int fd = ::mkostemp(temporary->data(), O_CLOEXEC);
    if (fd < 0)
        return -1;
    // mkostemp asks for 0600 but the umask may take bits away; set it exactly.
    if (::fchmod(fd, kPrivateMode) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporary->constData());
        errno = error;
        return -1;
    }
    return fd;
}

// Syncs when asked, closes fd and renames the temporary onto target; removes
// the temporary on any failure. The errno of the failed step, 0 on success.
int finish(int fd, bool ok, int error, const QByteArray &temporary, const QByteArray &target,
           AtomicFile::Durability durability)
{
    if (ok && durability == AtomicFile::Durability::Synced && ::fsync(fd) != 0) {
        ok = false;
        error = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temporary.constData(), target.constData()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok)
        ::unlink(temporary.constData());
    return ok ? 0 : error;
}

// The folder a path names its file in.
QByteArray folderOf(const QByteArray &target)
{
    const qsizetype slash = target.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : target.left(slash);
}

// A file without a name in the folder of target, private to the user: it gets
// its name only once whole, so it never needs a temporary name of its own nor
// a rename when nothing stands at the target yet. -1 with errno set.
int openUnnamed(const QByteArray &target)
{
    const int fd = ::open(folderOf(target).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, kPrivateMode);
    if (fd < 0)
        return -1;
    if (::fchmod(fd, kPrivateMode) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// Names the unnamed file fd at path; false with errno set (EEXIST when
// anything, even a dangling link, stands there).
bool nameUnnamed(int fd, const QByteArray &path)
{
    char own[32];
    std::snprintf(own, sizeof own, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, own, AT_FDCWD, path.constData(), AT_SYMLINK_FOLLOW) == 0;
}

// The way without unnamed files: a named temporary file renamed over the target.
Status writeThroughTemporary(const QString &path, const QByteArray &target, const QByteArray &contents,
                             AtomicFile::Durability durability)
{
    if (QFileInfo(path).isDir())
        return Status::failure(EISDIR, QStringLiteral("a folder stands at %1").arg(path));
    QByteArray temporary;
    const int fd = openTemporary(target, &temporary);
    if (fd < 0)
        return failure(errno, QStringLiteral("cannot write"), path);
    const bool ok = writeAll(fd, contents);
    const int error = finish(fd, ok, ok ? 0 : errno, temporary, target, durability);
    if (error != 0)
        return failure(error, QStringLiteral("cannot write"), path);
    return Status::success();
}

// Replaces what stands at target by the whole unnamed file fd: named beside
// it first, then renamed over it. Closes fd. The errno of the failed step, 0 on success.
int replaceWithUnnamed(int fd, const QByteArray &target)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray temporary =
            target + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36).rightJustified(7, '0');
        if (!nameUnnamed(fd, temporary)) {
            if (errno == EEXIST)
                continue;
            const int error = errno;
            ::close(fd);
            return error;
        }
        int error = 0;
        if (::close(fd) != 0)
            error = errno;
        else if (::rename(temporary.constData(), target.constData()) != 0)
            error = errno;
        if (error != 0)
            ::unlink(temporary.constData());
        return error;
    }
    ::close(fd);
    return EEXIST;
}

} // namespace

namespace AtomicFile {

Status write(const QString &path, const QByteArray &contents, Durability durability)
{
    if (path.isEmpty())
        return Status::failure(ENOENT, QStringLiteral("empty path"));
    const QByteArray target = QFile::encodeName(path);
    const int fd = openUnnamed(target);
    if (fd < 0) {
        // A file system (or kernel) without unnamed files.
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)
            return writeThroughTemporary(path, target, contents, durability);
        return failure(errno, QStringLiteral("cannot write"), path);
    }
    if (!writeAll(fd, contents) || (durability == Durability::Synced && ::fsync(fd) != 0)) {
        const int error = errno;
        ::close(fd);
        return failure(error, QStringLiteral("cannot write"), path);
    }
    if (nameUnnamed(fd, target)) {
        if (::close(fd) != 0) {
            // Nothing stood at the path before, so nothing is lost by taking away what may be short.
            const int error = errno;
            ::unlink(target.constData());
            return failure(error, QStringLiteral("cannot write"), path);
        }
        return Status::success();
    }
    const int linkError = errno;
    if (linkError == EEXIST) {
        if (QFileInfo(path).isDir()) {
            ::close(fd);
            return Status::failure(EISDIR, QStringLiteral("a folder stands at %1").arg(path));
        }
        const int error = replaceWithUnnamed(fd, target);
        if (error != 0)
            return failure(error, QStringLiteral("cannot write"), path);
        return Status::success();
    }
    ::close(fd);
    // Without /proc the unnamed file cannot be given a name.
    if (linkError == ENOENT && ::access("/proc/self/fd", F_OK) != 0)
        return writeThroughTemporary(path, target, contents, durability);
    return failure(linkError, QStringLiteral("cannot write"), path);
}

Status copy(const QString &source, const QString &path, Durability durability)
{
    if (source.isEmpty() || path.isEmpty())
        return Status::failure(ENOENT, QStringLiteral("empty path"));
    if (QFileInfo(path).isDir())
        return Status::failure(EISDIR, QStringLiteral("a folder stands at %1").arg(path));
    const int from = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (from < 0)
        return failure(errno, QStringLiteral("cannot read"), source);
    const QByteArray target = QFile::encodeName(path);
    QByteArray temporary;
    const int to = openTemporary(target, &temporary);
    if (to < 0) {
        const int error = errno;
        ::close(from);
        return failure(error, QStringLiteral("cannot copy to"), path);
    }
    const bool ok = copyAll(from, to);
    const int error = finish(to, ok, ok ? 0 : errno, temporary, target, durability);
    ::close(from);
    if (error != 0)
        return failure(error, QStringLiteral("cannot copy to"), path);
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
