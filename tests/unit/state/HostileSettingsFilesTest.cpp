#include "core/state/DataFolders.h"
#include "core/state/Queues.h"
#include "core/state/SettingsStore.h"
#include "platform/PropertyList.h"
#include "support/PropertyListSamples.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>

// Settings files that once stopped the application at start-up (an assertion
// in libplist, a crash, gigabytes of memory, a read that never ends) are now
// loaded like any damaged settings file: the dictionary starts empty, the path
// is kept for the next save, and a copy of the file is kept beside it.

namespace {

struct SettingsFile
{
    const char *name;
    void (SettingsStore::*load)();
    SharedDictionary &(SettingsStore::*dictionary)();
    QString (SettingsStore::*path)() const;
};

const SettingsFile kSettingsFiles[] = {
    {".Settings.plist", &SettingsStore::createSettingsPlistFile, &SettingsStore::dicAppSettings,
     &SettingsStore::strAppSettingsPath},
    {".TenantConfig.plist", &SettingsStore::createTenantServerConfigPlistFile, &SettingsStore::dicTenantConfigSettings,
     &SettingsStore::strTenantConfigSettingsPath},
    {".TenantModuleConfig.plist", &SettingsStore::createTenantModuleConfigPlistFile,
     &SettingsStore::dicBookshelfConfigParamInfo, &SettingsStore::strTenantModuleConfigSettingsPath},
};

struct HostileFile
{
    const char *name;
    // Puts the hostile item at the path; returns its bytes when it has any
    // that can be read (those are copied), empty when the item itself is
    // moved aside.
    std::function<QByteArray(const QString &path)> make;
    mode_t keptType; // S_IFREG, S_IFIFO, S_IFLNK
};

QByteArray writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return bytes;
}

using TestSupport::readFile;

mode_t typeOf(const QString &path)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & S_IFMT;
}

long peakMemoryKiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

QStringList *capturedLines = nullptr;

void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (capturedLines)
        capturedLines->append(message);
}

} // namespace

TEST(HostileSettingsFiles, StartUpTreatsEachAsDamagedAndKeepsACopy)
{
    const HostileFile hostile[] = {
        {"binary list with a NUL inside a string",
         [](const QString &path) { return writeFile(path, PropertyListSamples::nulInsideAString()); }, S_IFREG},
        {"XML nested 30,000 deep",
         [](const QString &path) { return writeFile(path, PropertyListSamples::deepXml(30000)); }, S_IFREG},
        {"binary list whose entries all share one object",
         [](const QString &path) { return writeFile(path, PropertyListSamples::sharedObjectBomb()); }, S_IFREG},
        {"FIFO",
         [](const QString &path) {
             EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
             return QByteArray();
         },
         S_IFIFO},
        {"link to /dev/zero",
         [](const QString &path) {
             EXPECT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path));
             return QByteArray();
         },
         S_IFLNK},
        {"8 GiB file (sparse)",
         [](const QString &path) {
             QFile file(path);
             EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(qint64(8) << 30));
             return QByteArray();
         },
         S_IFREG},
    };

    const long peakBefore = peakMemoryKiB();
    for (const HostileFile &c : hostile) {
        for (const SettingsFile &f : kSettingsFiles) {
            SCOPED_TRACE(std::string(c.name) + " as " + f.name);
            TestSupport::resetAppState();
            SettingsStore *settings = &SettingsStore::shared();
            ASSERT_TRUE(DataFolders::shared().setDirectoryPathForDownloadedData());
            const QString path = DataFolders::shared().dataDownloadPath() + QLatin1Char('/') + QLatin1String(f.name);
            const QString copy = path + QStringLiteral(".damaged");
            const QByteArray bytes = c.make(path);

            QStringList lines;
            capturedLines = &lines;
            const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
            (settings->*f.load)();
            qInstallMessageHandler(previous);
            capturedLines = nullptr;

            // Damaged: the path is kept, the dictionary is empty.
            EXPECT_EQ((settings->*f.path)(), path);
            EXPECT_TRUE((settings->*f.dictionary)().isEmpty());
            // One copy beside it, and a line that says where.
            EXPECT_EQ(typeOf(copy), c.keptType);
            if (!bytes.isEmpty()) {
                EXPECT_EQ(readFile(copy), bytes);
            }
            EXPECT_EQ(lines.filter(copy).size(), 1) << lines.join(QLatin1Char('\n')).toStdString();

            // The next save writes a sound file in its place.
            (settings->*f.dictionary)().setValue(QStringLiteral("saved"), true);
            settings->writeToFilePath(path, (settings->*f.dictionary)());
            Queues::shared().operationsQueue().drain();
            EXPECT_EQ(typeOf(path), mode_t(S_IFREG));
            const auto saved = PropertyList::readDictionary(path);
            ASSERT_TRUE(saved.has_value());
            EXPECT_TRUE(saved->value(QStringLiteral("saved")).toBool());
        }
    }
    // Unchecked, the shared-object list alone took over 100 MB per load.
    EXPECT_LT(peakMemoryKiB() - peakBefore, 64 * 1024);
}
