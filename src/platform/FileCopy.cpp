/*
 * Makes a new file with the contents of a regular one, by hard link where allowed, else by copying
 * bytes. The source is opened and checked first, then the link is tried, and only after that is
 * the target created and filled. Errors are saved as errno values before any clean-up call can
 * change them.
 */
#include "platform/FileCopy.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    // Gives up ownership, so the destructor will not close the descriptor a second time.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

QString errorText(const char *what, const QString &path, int error)
{
    return QStringLiteral("%1 %2: %3").arg(QLatin1String(what), path, QString::fromLocal8Bit(std::strerror(error)));
}

// Copies size bytes from in to out; false with errno set on failure.
bool copyBytes(int in, int out, off_t size)
{
    off_t left = size;
    bool kernel = true;
    while (left > 0 && kernel) {
        // Null offsets make the call advance both descriptors' own positions, so the read and
        // write loop can take over exactly where this one stops.
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(left), 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Not offered between these files: the plain loop from here on.
            if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL)
                return false;
            kernel = false;
            break;
        }
        if (n == 0)
            break; // the source shrank
        left -= n;
    }
    // Also the way out for an empty source: with size 0 neither loop runs.
    if (left <= 0)
        return true;
    if (!kernel) {
        constexpr size_t kBuffer = 1 << 20;
        QByteArray buffer(qsizetype(kBuffer), Qt::Uninitialized);
        for (;;) {
            const ssize_t n = ::read(in, buffer.data(), kBuffer);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            if (n == 0)
                return true;
            // write may take less than it was given: of 1048576 bytes read, a write of 400000
            // leaves 648576 for the next round.
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = ::write(out, buffer.constData() + done, size_t(n - done));
                if (w < 0) {
                    if (errno == EINTR)
                        continue;
                    return false;
                }
                done += w;
            }
        }
    }
    return true;
}

} // namespace

namespace FileCopy {

Status copyFile(const QString &source, const QString &target, Link link)
{
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    Descriptor in(::open(from.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (in.get() < 0)
        return Status::failure(errno, errorText("cannot open", source, errno));
    struct stat info
    {
    };
    if (::fstat(in.get(), &info) != 0)
        return Status::failure(errno, errorText("cannot read", source, errno));
    if (!S_ISREG(info.st_mode))
        return Status::failure(EINVAL, QStringLiteral("not a regular file: %1").arg(source));

    // A linked target shares the source's data and mode, so a later change in place shows under
    // both names; Link::Off gives a separate file.
    if (link == Link::Allowed && ::link(from.constData(), to.constData()) == 0)
        return Status::success();

    // O_EXCL refuses an existing target, so the unlink after a failed copy removes only a file
    // made here.
    Descriptor out(::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (out.get() < 0)
        return Status::failure(errno, errorText("cannot make", target, errno));
    const bool copied = copyBytes(in.get(), out.get(), info.st_size);
    const int copyError = errno;
    // Closed by hand because close can report a late write error, which the destructor would
    // ignore.
    const bool closed = ::close(out.release()) == 0;
    if (copied && closed)
        return Status::success();
    const int error = copied ? errno : copyError;
    ::unlink(to.constData());
    return Status::failure(error, errorText("cannot copy to", target, error));
}

} // namespace FileCopy
