/*
 * Exercises language selection, text lookup, the XML start-up configuration and the launch
 * sequence against real files in a test folder. Two fixtures reset the application state first and
 * can lay a temporary bundle overlay over the built-in resources, so a test decides which table or
 * PathConfig.xml answers. Settings saves run on the operations queue, so that queue has to be
 * drained, or the application root reset, before a saved file is read back. Two tests read the
 * built-in language tables directly and compare keys and wording. The launch tests run AppSetup as
 * a start would and check the files it leaves and the alert it raises.
 */
#include "core/app/AppSetup.h"
#include "core/app/ApplicationRoot.h"
#include "core/state/DataFolders.h"
#include "core/state/Language.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "support/RecordingUi.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Gives each test a data folder with a fresh settings file and no overlay. The overlay is
// process-wide state, so it is cleared both before and after a test.
class LanguageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestSupport::resetAppState();
        TestSupport::clearBundleOverlay();
        // The data folder comes first, because the settings file created next is placed inside it.
        ASSERT_TRUE(DataFolders::shared().setDirectoryPathForDownloadedData());
        SettingsStore::shared().createSettingsPlistFile();
    }
    // gtest runs this before it destroys the fixture, so Bundle stops pointing at the overlay
    // before m_overlay deletes the folder.
    void TearDown() override { TestSupport::clearBundleOverlay(); }

    QVariantMap savedSettings()
    {
        // Saves are queued, so the file may still hold the old settings until the queue is empty.
        // A missing or unreadable file then reads as an empty map, which makes the value checks
        // fail.
        Queues::shared().operationsQueue().drain();
        return PropertyList::readDictionary(SettingsStore::shared().strAppSettingsPath()).value_or(QVariantMap());
    }

    // A bundle overlay holding one extra table, to see which table answers.
    void installTable(const QString &code, const QByteArray &json)
    {
        // Assigning a new folder deletes the one from an earlier call, so one overlay exists at a
        // time.
        m_overlay = std::make_unique<QTemporaryDir>();
        // The layout mirrors the built-in tables, for example lproj/de.lproj/test.json, since the
        // overlay is searched by the same relative paths.
        const QString folder = m_overlay->filePath(QStringLiteral("lproj/%1.lproj").arg(code));
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/test.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
        file.close();
        Bundle::setOverlayDirectory(m_overlay->path());
    }

    // Deletes its folder when destroyed, so it has to be a member: a local in the helper would be
    // gone before the test made its first lookup.
    std::unique_ptr<QTemporaryDir> m_overlay;
};

} // namespace

TEST_F(LanguageTest, NoStoredLanguageSelectsEnglishAndSavesIt)
{
    Language::initializeLocalization();
    EXPECT_EQ(Language::selectedLanguage(), QStringLiteral("en"));
    EXPECT_EQ(savedSettings().value(QStringLiteral("AppleLanguage")).toString(), QStringLiteral("en"));
    // The whole map is compared, so a language added to or dropped from the offered names fails
    // here too.
    const QVariantMap names = SettingsStore::shared().dicLangaugeName().snapshot();
    EXPECT_EQ(names, (QVariantMap{{QStringLiteral("en"), QStringLiteral("English")},
                                  {QStringLiteral("fr"), QStringLiteral("French")},
                                  {QStringLiteral("de"), QStringLiteral("German")},
                                  {QStringLiteral("es"), QStringLiteral("Spanish")}}));
}

TEST_F(LanguageTest, StoredLanguageSelectsItsTable)
{
    // The text exists only in this overlay table, so getting it back shows that the German table
    // answered and not the English one.
    installTable(QStringLiteral("de"), R"({"ID_SAMPLE_TEXT": "Beispieltext"})");
    // The stored code has to be in the settings before initializeLocalization reads them; with
    // none stored it would choose English.
    SettingsStore::shared().dicAppSettings().setValue(QStringLiteral("AppleLanguage"), QStringLiteral("de"));
    Language::initializeLocalization();
    EXPECT_EQ(Language::selectedLanguage(), QStringLiteral("de"));
    EXPECT_EQ(CustomLocalizedString("ID_SAMPLE_TEXT"), QStringLiteral("Beispieltext"));
    EXPECT_EQ(savedSettings().value(QStringLiteral("AppleLanguage")).toString(), QStringLiteral("de"));
}

TEST_F(LanguageTest, LookupFallbacks)
{
    installTable(QStringLiteral("en"), R"({"ID_PRESENT": "Present"})");
    Language::setLanguage(QStringLiteral("en"));
    struct Case
    {
        const char *key;
        QString alternate;
        QString expected;
    };
    // A text in the table wins over an alternate; a missing key gives a non-empty alternate, or
    // else the key itself. Null and empty alternates count alike: ID_MISSING with "" gives
    // "ID_MISSING", with "Fallback" it gives "Fallback".
    const Case cases[] = {
        {"ID_PRESENT", QString(), QStringLiteral("Present")},
        {"ID_PRESENT", QStringLiteral("Other"), QStringLiteral("Present")},
        {"ID_MISSING", QString(), QStringLiteral("ID_MISSING")},
        {"ID_MISSING", QStringLiteral(""), QStringLiteral("ID_MISSING")},
        {"ID_MISSING", QStringLiteral("Fallback"), QStringLiteral("Fallback")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CustomLocalizedString(c.key, c.alternate), c.expected) << c.key;
}

TEST_F(LanguageTest, UnknownCodeKeepsAnsweringInEnglish)
{
    Language::setLanguage(QStringLiteral("en"));
    const QString english = CustomLocalizedString("ID_TOKEN");
    Language::setLanguage(QStringLiteral("xx"));
    EXPECT_EQ(CustomLocalizedString("ID_TOKEN"), english);
    // The unknown code is still stored as chosen; only the lookups stay in English.
    EXPECT_EQ(SettingsStore::shared().dicAppSettings().string(QStringLiteral("AppleLanguage")), QStringLiteral("xx"));
}

TEST_F(LanguageTest, SettingsKeysAreTheSameTextInEveryLanguage)
{
    // The user's values are stored under looked-up texts: a change of
    // language must never orphan the signed-in user.
    const char *keys[] = {"ID_TOKEN",
                          "ID_USERDETAIL_USER_NAME",
                          "ID_USERDETAIL_TYPE",
                          "ID_USERDETAIL_FIRST_NAME",
                          "ID_USERDETAIL_LAST_NAME",
                          "ID_USERDETAIL_TENANT_ID",
                          "ID_USERDETAIL_TENANT_NAME",
                          "ID_USERDETAIL_TITLE",
                          "ID_USERDETAIL_USER_GUID",
                          "ID_USERDETAIL_USER_STATUS"};
    Language::setLanguage(QStringLiteral("en"));
    QStringList english;
    for (const char *key : keys) {
        english << CustomLocalizedString(key);
        // A lookup that misses returns the key itself. Without this check a key absent from all
        // four tables would compare equal in every language and the test would pass on nothing.
        EXPECT_NE(english.last(), QLatin1String(key)) << key;
    }
    for (const QString &code : {QStringLiteral("fr"), QStringLiteral("de"), QStringLiteral("es")}) {
        Language::setLanguage(code);
        for (int i = 0; i < int(std::size(keys)); ++i)
            EXPECT_EQ(CustomLocalizedString(keys[i]), english.at(i)) << code.toStdString() << keys[i];
    }
}

TEST_F(LanguageTest, EveryTableHasTheSameKeysEachDefinedOnce)
{
    // A key missing from one language shows the bare key to its users; a key
    // in two files of one language shows whichever file is read last.
    QMap<QString, QStringList> twice;
    // Collects the keys of all the JSON files of one language and, as a side effect, notes in
    // twice each key that a second file of that language also holds. The map from key to file name
    // exists only to say where the first definition was.
    auto keysOf = [&twice](const QString &code) {
        QMap<QString, QString> keys;
        const QDir dir(QStringLiteral(":/bundle/lproj/%1.lproj").arg(code));
        for (const QString &name : dir.entryList({QStringLiteral("*.json")})) {
            QFile file(dir.filePath(name));
            // A file that can't be opened or parsed adds no keys, so it shows up below as a
            // difference between the languages.
            if (file.open(QIODevice::ReadOnly)) {
                const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
                for (const QString &key : object.keys()) {
                    // Checked before the insert, which would overwrite the earlier file name. A
                    // key K in a.json and then in b.json is noted as "K a.json b.json".
                    if (keys.contains(key))
                        twice[code] << key + QLatin1Char(' ') + keys.value(key) + QLatin1Char(' ') + name;
                    keys.insert(key, name);
                }
            }
        }
        const QStringList list = keys.keys();
        return QSet<QString>(list.cbegin(), list.cend());
    };
    const QSet<QString> english = keysOf(QStringLiteral("en"));
    // Guards the comparisons below: if the resource path were wrong, all the sets would be empty
    // and therefore equal.
    EXPECT_FALSE(english.isEmpty());
    for (const QString &code : {QStringLiteral("fr"), QStringLiteral("de"), QStringLiteral("es")}) {
        const QSet<QString> other = keysOf(code);
        // The difference is taken both ways, so the failure says whether keys are missing or
        // extra. QSet::subtract changes the set it is called on, hence the copies; english is
        // needed again for the next language.
        EXPECT_EQ(QSet<QString>(english).subtract(other), QSet<QString>()) << "missing in " << code.toStdString();
        EXPECT_EQ(QSet<QString>(other).subtract(english), QSet<QString>()) << "extra in " << code.toStdString();
    }
    // Checked after all four calls of keysOf, so duplicates within the English files are reported
    // as well.
    EXPECT_EQ(twice, (QMap<QString, QStringList>()));
}

TEST_F(LanguageTest, EachLanguageNamesTheReaderWithOneWord)
{
    // The reader's texts of a language use one word for it, so that the
    // update, install and error messages read as one thing.
    struct Case
    {
        const char *code;
        const char *word;
        const char *never;
    };
    // The loop takes a list, so a further language needs only a further entry with its wanted and
    // unwanted word.
    for (const Case &c : {Case{"fr", "lecteur", "liseuse"}}) {
        const QDir dir(QStringLiteral(":/bundle/lproj/%1.lproj").arg(QLatin1String(c.code)));
        // The wanted word needs to appear in just one file of the language, while the unwanted one
        // must be absent from each file.
        bool used = false;
        for (const QString &name : dir.entryList({QStringLiteral("*.json")})) {
            QFile file(dir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
            const QString text = QString::fromUtf8(file.readAll());
            // The search runs over the raw JSON text and ignores case, so "Lecteur" at the start
            // of a sentence counts.
            used = used || text.contains(QLatin1String(c.word), Qt::CaseInsensitive);
            EXPECT_FALSE(text.contains(QLatin1String(c.never), Qt::CaseInsensitive))
                << c.code << " " << name.toStdString();
        }
        // Also fails when the folder holds no JSON files, in which case the loop above would have
        // checked nothing.
        EXPECT_TRUE(used) << c.code;
    }
}

namespace {

// Tests start from reset state, and each of them chooses its own configuration: the built-in one,
// or one written by installXml.
class StartupConfigurationTest : public ::testing::Test
{
protected:
    void SetUp() override { TestSupport::resetAppState(); }
    void TearDown() override { TestSupport::clearBundleOverlay(); }

    // Puts a PathConfig.xml at the top of a new overlay, so that the next parsePathConfig reads it
    // in place of the built-in file. It has to be called before the parse.
    void installXml(const QByteArray &xml)
    {
        m_overlay = std::make_unique<QTemporaryDir>();
        QFile file(m_overlay->filePath(QStringLiteral("PathConfig.xml")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(xml);
        file.close();
        Bundle::setOverlayDirectory(m_overlay->path());
    }
    std::unique_ptr<QTemporaryDir> m_overlay;
};

} // namespace

TEST_F(StartupConfigurationTest, BuiltInConfigurationFillsTheTableAndSwitches)
{
    // The table has to be filled first: the session's visibility values are compared with its
    // entries once the tenant data has been set to none.
    SettingsStore::shared().parsePathConfig();
    SessionState::shared().setMultiTenantData(std::nullopt);
    const SharedDictionary &table = SettingsStore::shared().dicParseXMLElements();
    EXPECT_FALSE(table.string(QStringLiteral("AppName")).isEmpty());
    EXPECT_FALSE(table.string(QStringLiteral("AppID")).isEmpty());
    EXPECT_FALSE(table.string(QStringLiteral("ConfigurationHost")).isEmpty());
    // Only the key's presence is checked, because the value is a setting that may differ from one
    // configuration to another.
    EXPECT_TRUE(table.contains(QStringLiteral("ReaderAudioRecorderTeacherSubmissionVisibility")));
    EXPECT_EQ(SessionState::shared().strLoginViewVisibilty(), table.string(QStringLiteral("LoginViewVisibilty")));
    EXPECT_EQ(SessionState::shared().strLoginWithDunmereSSOVisibility(),
              table.string(QStringLiteral("LoginWithDunmereSSOVisibility")));
}

TEST_F(StartupConfigurationTest, MissingElementsLeaveKeysAbsent)
{
    // Covers three forms of input: a value with spaces around it, an element that is present but
    // empty, and elements that aren't there.
    installXml(R"(<?xml version="1.0"?>
<PathConfig>
  <AppInfo><AppName> School Library </AppName><DeviceType></DeviceType></AppInfo>
  <Settings><LoginViewVisibilty>true</LoginViewVisibilty></Settings>
</PathConfig>)");
    SettingsStore::shared().parsePathConfig();
    const QVariantMap table = SettingsStore::shared().dicParseXMLElements().snapshot();
    EXPECT_EQ(table.value(QStringLiteral("AppName")).toString(), QStringLiteral("School Library"));
    // An empty element is treated like an absent one, so a reader of the table has one case to
    // handle and not two.
    EXPECT_FALSE(table.contains(QStringLiteral("DeviceType")));
    EXPECT_FALSE(table.contains(QStringLiteral("AppID")));
    EXPECT_FALSE(table.contains(QStringLiteral("RegisterUserVisibilty")));
    // The two entries are AppName and LoginViewVisibilty; the enclosing AppInfo and Settings
    // elements make no entries of their own.
    EXPECT_EQ(table.size(), 2);
}

TEST_F(StartupConfigurationTest, UnreadableConfigurationLeavesTheTableEmpty)
{
    // AppName is never closed, so the XML is not well formed. The value "x" comes before the
    // error, and the test makes sure that no half-read table is kept.
    installXml("<PathConfig><AppInfo><AppName>x</AppInfo>");
    SettingsStore::shared().parsePathConfig();
    EXPECT_TRUE(SettingsStore::shared().dicParseXMLElements().isEmpty());
}

TEST_F(StartupConfigurationTest, ModuleConfigurationReplacesTheFeaturesAndSaves)
{
    // The module file is created inside the data folder, so the folder has to be set first.
    ASSERT_TRUE(DataFolders::shared().setDirectoryPathForDownloadedData());
    SettingsStore::shared().createTenantModuleConfigPlistFile();
    // An entry the new features don't contain: it must vanish, which shows that the table is
    // replaced and not merged.
    SettingsStore::shared().dicBookshelfConfigParamInfo().setValue(QStringLiteral("Old"), 1);
    // One value is a bool and the other the text "false"; both are expected back unchanged, in
    // memory and in the saved file.
    const QVariantMap features{{QStringLiteral("FiltersVisibilty"), QVariantMap{{QStringLiteral("visibilty"), true}}},
                               {QStringLiteral("NotificationsVisibilty"),
                                QVariantMap{{QStringLiteral("visibilty"), QStringLiteral("false")}}}};
    SessionState::shared().setMultiTenantData(
        QVariantMap{{QStringLiteral("AppSettings"), QVariantMap{{QStringLiteral("APP_OBJECT"), features}}}});
    EXPECT_EQ(SettingsStore::shared().dicBookshelfConfigParamInfo().snapshot(), features);
    // The save runs on the operations queue, so the file is read only after that queue is empty.
    Queues::shared().operationsQueue().drain();
    EXPECT_EQ(PropertyList::readDictionary(SettingsStore::shared().strTenantModuleConfigSettingsPath())
                  .value_or(QVariantMap()),
              features);

    // Without "AppSettings"/"APP_OBJECT" every feature is off.
    SessionState::shared().setMultiTenantData(QVariantMap{{QStringLiteral("Other"), 1}});
    // The features of the call before must not linger when the new tenant data has none.
    EXPECT_TRUE(SettingsStore::shared().dicBookshelfConfigParamInfo().isEmpty());
}

TEST_F(StartupConfigurationTest, FirstAndSecondLaunch)
{
    QString error;
    ASSERT_TRUE(AppSetup::initializeApp(&error)) << error.toStdString();
    // The files are written by queued work, so their existence can be checked only after the
    // drain.
    Queues::shared().operationsQueue().drain();
    const QString data = TestSupport::dataFolder();
    for (const char *file : {".Settings.plist", ".TenantConfig.plist", ".TenantModuleConfig.plist"})
        EXPECT_TRUE(QFileInfo::exists(data + QLatin1Char('/') + QLatin1String(file))) << file;
    EXPECT_EQ(PropertyList::readDictionary(data + QStringLiteral("/.Settings.plist"))
                  .value_or(QVariantMap())
                  .value(QStringLiteral("AppleLanguage"))
                  .toString(),
              QStringLiteral("en"));

    // A second launch loads what the first one saved.
    SettingsStore::shared().dicAppSettings().setValue(QStringLiteral("AppleLanguage"), QStringLiteral("es"));
    // Only queues the save. No drain is needed, because the reset that follows runs the queued
    // tasks before it drops the state they use.
    SettingsStore::shared().saveAppSettings();
    ApplicationRoot::resetForTesting();
    // The state is fresh again, so "es" can only come from the file; had the saved settings not
    // been loaded, the language would be "en".
    ASSERT_TRUE(AppSetup::initializeApp(&error));
    EXPECT_EQ(Language::selectedLanguage(), QStringLiteral("es"));
    EXPECT_EQ(SettingsStore::shared().dicAppSettings().string(QStringLiteral("AppleLanguage")), QStringLiteral("es"));
}

// A later start whose running application does not answer says so, in the language stored in the settings of the
// application folder the running one holds, and leaves those settings as they are, a damaged file too.
TEST_F(StartupConfigurationTest, AStartThatFindsTheApplicationNotAnsweringSaysSoInTheStoredLanguage)
{
    const QString applicationFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // The folder is worked out from the application folder alone, without the shared DataFolders
    // being set up, as a second start must do. The check below ties it to the folder the tests
    // use.
    const QString data = DataFolders::dataFolderIn(applicationFolder);
    EXPECT_EQ(data, TestSupport::dataFolder());
    // Cut off in the middle of a key, so the file is there but no language can be read from it.
    const QByteArray damaged = "<?xml version=\"1.0\"?><plist><dict><key>AppleLanguage";
    struct Case
    {
        const char *name;
        QByteArray settings; // empty: no settings file
        const char *message; // how the message begins
    };
    // With no settings file and with a damaged one the message is English; the other cases follow
    // the stored code.
    const Case cases[] = {
        {"no settings", {}, "The application is already running but is not answering."},
        {"French", PropertyList::toXml(QVariantMap{{QStringLiteral("AppleLanguage"), QStringLiteral("fr")}}),
         "L'application est déjà ouverte mais ne répond pas."},
        {"German", PropertyList::toXml(QVariantMap{{QStringLiteral("AppleLanguage"), QStringLiteral("de")}}),
         "Die Anwendung läuft bereits, antwortet aber nicht."},
        {"Spanish", PropertyList::toXml(QVariantMap{{QStringLiteral("AppleLanguage"), QStringLiteral("es")}}),
         "La aplicación ya está abierta, pero no responde."},
        {"damaged settings", damaged, "The application is already running but is not answering."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from reset state, so the language chosen by the case before can't
        // answer for this one.
        TestSupport::resetAppState();
        ASSERT_TRUE(QDir().mkpath(data));
        const QString settings = data + QStringLiteral("/.Settings.plist");
        if (!c.settings.isEmpty()) {
            // The file object ends with this block, which closes it and puts its bytes on disk
            // before tellAlreadyRunning reads them.
            QFile file(settings);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.settings);
        }
        // QDir::Hidden is needed because the settings file's name begins with a dot; without it a
        // newly created one would go unnoticed.
        const QStringList before = QDir(data).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

        // A new recorder for each case, so its list of alerts starts empty and the count of one
        // below belongs to this case.
        RecordingUi ui;
        bool closed = false;
        AppSetup::tellAlreadyRunning(applicationFolder, [&closed] { closed = true; });
        // The alert does not have to be there when the call returns, so the main loop is run until
        // it arrives.
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return !ui.alertRequests.isEmpty(); }));
        ASSERT_EQ(ui.alertRequests.size(), 1);
        const AlertRequest &alert = ui.alertRequests.first();
        EXPECT_TRUE(alert.message.startsWith(QString::fromUtf8(c.message))) << alert.message.toStdString();
        EXPECT_EQ(alert.title, QGuiApplication::applicationDisplayName());
        EXPECT_EQ(alert.defaultButton, CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"));
        EXPECT_TRUE(alert.alternateButton.isEmpty());
        // The callback must wait for the user's answer; called earlier, it could end the start
        // before the message was read.
        EXPECT_FALSE(closed);
        ui.answerAlert(0, 1000);
        EXPECT_TRUE(closed);

        // The same entries as before: above all, the case without settings must not leave a new
        // settings file in the running application's folder.
        EXPECT_EQ(QDir(data).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
        if (!c.settings.isEmpty()) {
            QFile file(settings);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            // Compared byte for byte, so even rewriting the same settings in another form would
            // fail, and the damaged file must stay damaged.
            EXPECT_EQ(file.readAll(), c.settings);
        }
    }
}
