/*
 * Deletes one named entry of a folder, with everything below it when it is a folder itself. The
 * name is checked first, then the parent is opened once and the removal recurses, each level
 * working relative to its parent's descriptor instead of a full path. A missing entry counts as
 * removed at each step.
 */
#include "platform/FileRemoval.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Removes name inside the folder open as parentFd; errno of the first
// failure, 0 when everything went (or nothing was there).
int removeTree(int parentFd, const std::string &name)
{
    struct stat st
    {
    };
    if (fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : errno;
    if (!S_ISDIR(st.st_mode))
        return unlinkat(parentFd, name.c_str(), 0) == 0 || errno == ENOENT ? 0 : errno;
    const int fd = openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno;
    DIR *dir = fdopendir(fd);
    if (!dir) {
        const int error = errno;
        // fdopendir takes over the descriptor only when it succeeds, so here it must still be
        // closed by hand.
        close(fd);
        return error;
    }
    // All names are read before anything is deleted, so that removals do not disturb the listing.
    std::vector<std::string> children;
    while (const dirent *child = readdir(dir)) {
        if (strcmp(child->d_name, ".") != 0 && strcmp(child->d_name, "..") != 0)
            children.emplace_back(child->d_name);
    }
    int firstError = 0;
    for (const std::string &child : children) {
        const int error = removeTree(fd, child);
        // The other children are still removed after a failure; the first error is kept and this
        // folder then stays.
        if (error && !firstError)
            firstError = error;
    }
    // This closes fd too, so it must come after the children, which are removed through fd.
    closedir(dir);
    if (firstError)
        return firstError;
    return unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT ? 0 : errno;
}

} // namespace

namespace FileRemoval {

Status removeEntryInside(const QString &folder, const QString &name)
{
    // A zero character would end the C string early: "a", zero, "b" would remove "a".
    if (folder.isEmpty() || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return Status::failure(EINVAL, QStringLiteral("not a name inside %1: %2").arg(folder, name));
    const QByteArray folderPath = QFile::encodeName(folder);
    const int folderFd = open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        const int error = errno;
        return Status::failure(error, QStringLiteral("%1: %2").arg(folder, QString::fromLocal8Bit(strerror(error))));
    }
    const int error = removeTree(folderFd, QFile::encodeName(name).toStdString());
    close(folderFd);
    if (error)
        return Status::failure(error,
                               QStringLiteral("%1/%2: %3").arg(folder, name, QString::fromLocal8Bit(strerror(error))));
    return Status::success();
}

} // namespace FileRemoval
