#include "platform/PropertyList.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <random>

// Mutations of typical settings files, XML and binary, fed to the reader the
// application loads them with: it must neither crash nor hang, and what it
// accepts stays within the limits. The loop is deterministic (fixed seed and
// iteration count), so a failure can be replayed.

namespace {

constexpr int kIterationsPerSeed = 3000;
// Every so many inputs also go through a file and the settings reader (which
// keeps a copy of what it refuses).
constexpr int kThroughAFileEvery = 97;

QVariantMap typicalSettings()
{
    return {
        {QStringLiteral("AppleLanguage"), QStringLiteral("en")},
        {QStringLiteral("HideTitleAndAuthorInfo"), QStringLiteral("0")},
        {QStringLiteral("User Name"), QStringLiteral("pupil1")},
        {QStringLiteral("CurrentUpdatesCount"),
         QVariantMap{{QStringLiteral("books"), 3}, {QStringLiteral("notes"), 0}, {QStringLiteral("assignments"), 1}}},
        {QStringLiteral("LastSyncDate"), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), QTimeZone::utc())},
        {QStringLiteral("RecentBooks"), QVariantList{QStringLiteral("9780001"), QStringLiteral("9780002")}},
        {QStringLiteral("Ratio"), 0.75},
        {QStringLiteral("Flag"), true},
    };
}

QVariantMap typicalTenantConfig()
{
    return {{QStringLiteral("code"), 200},
            {QStringLiteral("message"), QStringLiteral("OK")},
            {QStringLiteral("object"),
             QVariantMap{{QStringLiteral("tenantName"), QStringLiteral("Demo School")},
                         {QStringLiteral("domain"), QStringLiteral("demo.example")},
                         {QStringLiteral("protocol"), QStringLiteral("https://")},
                         {QStringLiteral("portalUrl"), QStringLiteral("https://demo.example/portal")},
                         {QStringLiteral("ssoEnabled"), false},
                         {QStringLiteral("maxDevices"), 3},
                         {QStringLiteral("languages"),
                          QVariantList{QStringLiteral("en"), QStringLiteral("fr"), QStringLiteral("de")}}}}};
}

QVariantMap typicalModuleConfig()
{
    auto feature = [](const char *name, const char *visible) {
        return QVariantMap{{QStringLiteral("visibilty"), QString::fromLatin1(visible)},
                           {QStringLiteral("name"), QString::fromLatin1(name)}};
    };
    return {{QStringLiteral("BOOKSHELF"), feature("Bookshelf", "1")},
            {QStringLiteral("NOTES"), feature("Notes", "0")},
            {QStringLiteral("READ_ALOUD"), feature("Read aloud", "1")},
            {QStringLiteral("icon"), QByteArray("\x89PNG\x00\x01", 6)}};
}

// The same three contents in binary form, as another writer makes them.
const char *const kBinarySeeds[] = {
    "62706c6973743030d80102030405060708090a1112131415185d4170706c654c616e67756167655f101343757272656e745570646174"
    "6573436f756e7454466c61675f1016486964655469746c65416e64417574686f72496e666f5c4c61737453796e634461746555526174"
    "696f5b526563656e74426f6f6b735955736572204e616d6552656ed30b0c0d0e0f105b61737369676e6d656e747355626f6f6b73556e"
    "6f7465731001100310000951303341c5f45cac800000233fe8000000000000a216175739373830303031573937383030303256707570"
    "696c310819273d425b686e7a84878e9aa0a6a8aaacadafb8c1c4ccd40000000000000101000000000000001900000000000000000000"
    "0000000000db",
    "62706c6973743030d301020304050654636f6465576d657373616765566f626a65637410c8524f4bd70708090a0b0c0d0e0f13141516"
    "1756646f6d61696e596c616e6775616765735a6d61784465766963657359706f7274616c55726c5870726f746f636f6c5a73736f456e"
    "61626c65645a74656e616e744e616d655c64656d6f2e6578616d706c65a310111252656e52667252646510035f101b68747470733a2f"
    "2f64656d6f2e6578616d706c652f706f7274616c5868747470733a2f2f085b44656d6f205363686f6f6c080f141c232528373e48535d"
    "66717c898d90939698b6bfc000000000000001010000000000000018000000000000000000000000000000cc",
    "62706c6973743030d401020304050a0d0f59424f4f4b5348454c46554e4f5445535a524541445f414c4f55445469636f6ed206070809"
    "546e616d65597669736962696c747959426f6f6b7368656c665131d206070b0c554e6f7465735130d206070e095a5265616420616c6f"
    "75644689504e47000108111b212c31363b454f51565c5e636e0000000000000101000000000000001000000000000000000000000000"
    "000075",
};

// Bytes that mean something to one of the two forms.
const char kInteresting[] = {'\0',   '\x01', '\x0f', '\x10', '\x13', '\x5f', '\x6f', '\x7f', '\x80', '\xa1',
                             '\xaf', '\xd1', '\xdf', '\xff', '<',    '>',    '/',    '&',    '#',    ';'};

QByteArray mutate(QByteArray bytes, std::mt19937 &random)
{
    auto pick = [&random](qsizetype bound) { return qsizetype(random() % quint32(std::max<qsizetype>(bound, 1))); };
    const int steps = 1 + int(random() % 4);
    for (int step = 0; step < steps && !bytes.isEmpty(); ++step) {
        const qsizetype at = pick(bytes.size());
        switch (random() % 7) {
        case 0: // flip a bit
            bytes[at] = char(bytes[at] ^ (1 << (random() % 8)));
            break;
        case 1: // a meaningful byte
            bytes[at] = kInteresting[random() % sizeof kInteresting];
            break;
        case 2: // a small number, as a reference, a length or an offset
            bytes[at] = char(random() % 24);
            break;
        case 3: { // drop a run
            bytes.remove(at, 1 + pick(16));
            break;
        }
        case 4: { // repeat a run (grows XML nesting, shifts binary offsets)
            const QByteArray run = bytes.mid(at, 1 + pick(64));
            bytes.insert(pick(bytes.size()), run.repeated(1 + int(random() % 8)));
            break;
        }
        case 5: // cut the end
            bytes.truncate(at);
            break;
        case 6: // copy a byte from elsewhere
            bytes[at] = bytes[pick(bytes.size())];
            break;
        }
    }
    return bytes;
}

// Counts values and depth the way the limits do.
void measure(const QVariant &value, int depth, qint64 &values, int &deepest)
{
    ++values;
    deepest = std::max(deepest, depth);
    if (value.typeId() == QMetaType::QVariantList) {
        for (const QVariant &item : value.toList())
            measure(item, depth + 1, values, deepest);
    } else if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            ++values;
            measure(it.value(), depth + 1, values, deepest);
        }
    }
}

} // namespace

TEST(PropertyListFuzz, MutatedSettingsFilesNeverStopTheReader)
{
    QList<QByteArray> seeds;
    for (const QVariantMap &contents : {typicalSettings(), typicalTenantConfig(), typicalModuleConfig()})
        seeds.append(PropertyList::toXml(contents));
    for (const char *hex : kBinarySeeds)
        seeds.append(QByteArray::fromHex(hex));
    // The seeds themselves are sound.
    for (const QByteArray &seed : seeds)
        ASSERT_TRUE(PropertyList::fromBytes(seed).has_value()) << seed.left(40).toHex().toStdString();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral(".Settings.plist"));
    std::mt19937 random(20240506);
    int accepted = 0;
    int throughFile = 0;
    for (const QByteArray &seed : seeds) {
        for (int i = 0; i < kIterationsPerSeed; ++i) {
            const QByteArray input = mutate(seed, random);
            const auto value = PropertyList::fromBytes(input);
            if (value) {
                ++accepted;
                qint64 values = 0;
                int deepest = 0;
                measure(*value, 1, values, deepest);
                ASSERT_LE(values, PropertyList::kMaxValues) << input.toHex().toStdString();
                ASSERT_LE(deepest, PropertyList::kMaxDepth) << input.toHex().toStdString();
                // What was read can be saved again.
                (void)PropertyList::toXml(*value);
            }
            if (i % kThroughAFileEvery == 0) {
                ++throughFile;
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                file.write(input);
                file.close();
                const Result<QVariantMap> read = PropertyList::readSettingsDictionary(path);
                ASSERT_TRUE(read || read.code() == PropertyList::kDamaged) << read.message().toStdString();
            }
        }
    }
    // The mutations reach both outcomes, so the loop tests something.
    EXPECT_GT(accepted, 0);
    EXPECT_LT(accepted, seeds.size() * kIterationsPerSeed);
    EXPECT_GT(throughFile, 0);
}
