// The multi-volume archive: the sector and header format, the test and join of a generated set, the
// repair of a table of damage cases (each joined output compared byte for byte with the source), and
// crafted headers that must be refused without reading past what the file holds.
#include "backup/CVolumeArchive.h"
#include "tests/support/TestMessageBoxes.h"
#include "VolumeTestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <functional>

using namespace VolumeFormat;
using namespace VolumeTest;

namespace {

// Seven volumes: two groups (five members and two), the last volume 25 sectors, its last one 345 bytes.
const qint64 kSevenVolumes = 6 * kVolumeBytes + 12345;
// Six volumes: the second group has a single member of 2 sectors, its last one 200 bytes.
const qint64 kSixVolumes = 5 * kVolumeBytes + 700;

// Builds a source file and its volume set in a temporary folder that lives as long as the object.
// A failing QVERIFY would leave the constructor but not the test function, so the outcome goes
// into ok, which the test must check before it goes on.
struct Set {
    QTemporaryDir dir;
    QByteArray source;
    QString work;
    bool ok = false;

    explicit Set(qint64 size, const QString& identifier = QStringLiteral("4711471147"), quint32 seed = 7)
    {
        source = SourceBytes(size, seed);
        work = dir.path() + QLatin1Char('/');
        VolumeSetOptions options;
        options.identifier = identifier;
        ok = WriteBytes(work + QStringLiteral("source.zip"), source) &&
             WriteVolumeSet(work + QStringLiteral("source.zip"), dir.path(), options) == 0;
    }
    QString path(const QString& name) const { return work + name; }
};

} // namespace

using DamageFn = std::function<bool(const QString&)>;
using CraftFn = std::function<void(VolumeFormat::Header&)>;
// A table column can hold a function only when its type is known to the meta-type system, so both
// are declared here, at global scope, before addColumn and QFETCH use them.
Q_DECLARE_METATYPE(DamageFn)
Q_DECLARE_METATYPE(CraftFn)

class TestVolumeArchive : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_home;

private slots:
    // QtTest runs this once before the first test function, so the data home already points into
    // the temporary folder when the first archive object is made.
    void initTestCase()
    {
        qputenv("XDG_DATA_HOME", m_home.path().toLocal8Bit());
        QDir().mkpath(m_home.path() + QStringLiteral("/Korfin/VEY Lumetra/LOG"));
    }

    void crcVariant()
    {
        // Initial value 0 and no final complement: not the usual 0xCBF43926.
        QCOMPARE(Crc32("123456789", 9), 0x2DFD2D88u);
        QCOMPARE(Crc32("", 0), 0u);
    }

    // Bytes 0 to 499 are data, followed by the mark, the data CRC, the length at 508 and the
    // trailer at 510. The expected codes pin down the order of the checks: the trailer covers
    // bytes 500 to 509, so a flipped mark spoils it too, yet the answer is kNoMark, so the mark
    // comes first. A flipped CRC or length byte gives kBadTrailer, so the trailer is checked
    // before those two.
    void sectorChecks_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("expected");
        QTest::newRow("data byte") << 3 << int(kBadData);
        QTest::newRow("mark") << 501 << int(kNoMark);
        QTest::newRow("data crc") << 505 << int(kBadTrailer);
        QTest::newRow("length") << 508 << int(kBadTrailer);
        QTest::newRow("trailer") << 511 << int(kBadTrailer);
    }
    void sectorChecks()
    {
        QFETCH(int, offset);
        QFETCH(int, expected);
        uint8_t s[kSectorSize] = {};
        std::memcpy(s, "backup data", 11);
        SealSector(s, 11);
        QCOMPARE(CheckSector(s), 11);
        s[offset] ^= 0x40;
        QCOMPARE(CheckSector(s), expected);
    }

    void sectorLengthAbove500IsDamage()
    {
        // A sector whose mark and trailer are right but whose length says 600 is never read past 500.
        uint8_t s[kSectorSize] = {};
        SealSector(s, 500);
        // The length is little-endian: 600 is 0x0258, so 0x58 goes to byte 508 and 0x02 to 509.
        // The trailer is then computed again, or CheckSector would stop at kBadTrailer and not
        // reach the length.
        s[508] = 600 & 0xFF;
        s[509] = 600 >> 8;
        const uint16_t trailer = uint16_t(Crc32(s + 500, 10) & 0xFFFF);
        s[510] = uint8_t(trailer);
        s[511] = uint8_t(trailer >> 8);
        QCOMPARE(CheckSector(s), int(kBadLength));
    }

    void cleanSetTestsAndJoins()
    {
        Set set(kSevenVolumes);
        QVERIFY(set.ok);
        QVERIFY(QFile::exists(set.path("vv001")));
        QVERIFY(!QFile::exists(set.path("vv002")));
        // A file is a header sector, the data, five parity sectors and a copy of the header, here
        // 25 + 5 + 2 = 32 sectors or 16384 bytes.
        QCOMPARE(QFileInfo(set.path("v006")).size(), qint64(25 + 5 + 2) * 512);
        QCOMPARE(QFileInfo(set.path("v000")).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
        CVolumeArchive archive;
        archive.SetWorkFolder(set.dir.path());
        // A result of 0 says that the test ran to its end, not that the set is whole: repairCases
        // gets 0 for damaged sets too. The counters below tell the state.
        QCOMPARE(archive.TestArchive(QStringLiteral("vey2000"), QStringLiteral("x"), 1), 0);
        QCOMPARE(archive.m_nVolumesFound, 7);
        QCOMPARE(archive.m_nParityFound, 2);
        QCOMPARE(archive.m_nMissing, 0);
        QCOMPARE(archive.m_nDamaged, 0);
        // Entries count from 1, so the volumes take 1 to 7 and the parity files 8 and 9. vv001 is
        // as long as its longest member, the full v005, not the 25 sectors of v006.
        QCOMPARE(archive.m_entries[9].sectors, 2835);
        QCOMPARE(archive.Identifier(), QStringLiteral("4711471147"));
        QCOMPARE(archive.JoinArchive(QStringLiteral("vey2000"), QStringLiteral("joined.zip")), 0);
        QCOMPARE(ReadBytes(set.path("joined.zip")), set.source);
    }

    void singleMemberGroup()
    {
        Set set(kSixVolumes);
        QVERIFY(set.ok);
        // The last group's parity file copies its only member: two data sectors, the last one 200 bytes.
        QCOMPARE(QFileInfo(set.path("vv001")).size(), qint64(2 + 5 + 2) * 512);
        uint8_t s[kSectorSize];
        QVERIFY(GetSector(set.path("vv001"), 2, s));
        QCOMPARE(CheckSector(s), 200);
        CVolumeArchive archive;
        archive.SetWorkFolder(set.dir.path());
        QCOMPARE(archive.TestArchive(QStringLiteral("v"), QString(), 1), 0);
        QCOMPARE(archive.m_nDamaged, 0);
        QCOMPARE(archive.m_entries[8].sectors, 2);
    }

    void repairCases_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<DamageFn>("damage");
        QTest::addColumn<int>("missing");
        QTest::addColumn<int>("damaged");
        QTest::addColumn<bool>("repairable");

        using D = std::function<bool(const QString&)>;
        // The pairs are copied into a vector that the returned function owns, because the
        // initializer list's array is gone by the time repairCases calls it with the folder of its
        // new set.
        auto dmg = [](std::initializer_list<std::pair<const char*, int>> list) {
            std::vector<std::pair<QString, int>> v;
            for (auto& [n, p] : list)
                v.emplace_back(QString::fromLatin1(n), p);
            return D([v](const QString& w) {
                for (auto& [n, p] : v)
                    if (!DamageSector(w + n, p))
                        return false;
                return true;
            });
        };
        // An empty more means no further damage. A step that fails returns false up to QVERIFY in
        // repairCases, so a row can't pass on a set that was not damaged as planned.
        auto removeFiles = [](QStringList names, D more = D()) {
            return D([names, more](const QString& w) {
                for (const QString& n : names)
                    if (!QFile::remove(w + n))
                        return false;
                return !more || more(w);
            });
        };
        // In a full volume sector 0 is the header, 1 to 2835 are data, 2836 to 2840 parity and
        // 2841 the header copy. The row hits the first data sector (v004), the last (v002, and 25
        // in the short v006) and parity sectors (v003, vv001).
        QTest::newRow("one sector per volume")
            << kSevenVolumes
            << dmg({{"v000", 100}, {"v001", 107}, {"v002", 2835}, {"v003", 2838}, {"v004", 1},
                    {"v005", 2000}, {"v006", 25}, {"vv000", 50}, {"vv001", 2837}})
            << 0 << 9 << true;
        // Sectors 10 and 15 are five apart and so share one of the five rows. The volume's own
        // parity can't restore both, and the group has to help. The count of 2 for one file shows
        // that sectors are counted.
        QTest::newRow("two in one row") << kSevenVolumes << dmg({{"v002", 10}, {"v002", 15}}) << 0 << 2 << true;
        // The group lacks sector 200 twice, so its parity file can't give either back; the
        // volumes' own rows must.
        QTest::newRow("same sector in two volumes of a group")
            << kSevenVolumes << dmg({{"v000", 200}, {"v001", 200}}) << 0 << 2 << true;
        QTest::newRow("missing parity file, sector repaired from its volume")
            << kSevenVolumes << removeFiles({QStringLiteral("vv000")}, dmg({{"v003", 77}})) << 1 << 1 << true;
        QTest::newRow("missing last short volume")
            << kSevenVolumes << removeFiles({QStringLiteral("v006")}) << 1 << 0 << true;
        QTest::newRow("missing last volume, single-member group")
            << kSixVolumes << removeFiles({QStringLiteral("v005")}) << 1 << 0 << true;
        QTest::newRow("missing parity file of a single-member group")
            << kSixVolumes << removeFiles({QStringLiteral("vv001")}) << 1 << 0 << true;
        QTest::newRow("one missing file in each of two groups")
            << kSevenVolumes << removeFiles({QStringLiteral("v002"), QStringLiteral("vv001")}) << 2 << 0 << true;
        QTest::newRow("two missing files in one group")
            << kSevenVolumes << removeFiles({QStringLiteral("v000"), QStringLiteral("v003")}) << 2 << 0 << false;
        // Sector 2841 is 2835 + 5 + 1, the header copy. Losing both headers counts as one damage,
        // and missing stays 0 because the file is there.
        QTest::newRow("header and its trailing copy unreadable")
            << kSevenVolumes << dmg({{"v004", 0}, {"v004", 2841}}) << 0 << 1 << false;
    }
    void repairCases()
    {
        QFETCH(qint64, size);
        QFETCH(DamageFn, damage);
        QFETCH(int, missing);
        QFETCH(int, damaged);
        QFETCH(bool, repairable);
        Set set(size);
        QVERIFY(set.ok);
        QVERIFY(damage(set.work));
        TestMessageBoxes boxes;
        CVolumeArchive archive;
        archive.SetWorkFolder(set.dir.path());
        archive.SetIdentifier(QStringLiteral("4711471147")); // as the copy of the volumes leaves it
        QCOMPARE(archive.TestArchive(QStringLiteral("v"), QString(), 1), 0);
        QCOMPARE(archive.m_nMissing, missing);
        QCOMPARE(archive.m_nDamaged, damaged);
        const int result = archive.RepairArchive();
        // Two lost files in one group give a negative result and a message, unreadable headers
        // just a result other than 0. Either way the join must refuse as well.
        if (!repairable) {
            QVERIFY(result != 0);
            if (missing > 0) {
                QVERIFY(result < 0);
                QVERIFY(boxes.anyContains(QStringLiteral("Dwa brakujące pliki z grupy!!!")));
            }
            QVERIFY(archive.JoinArchive(QStringLiteral("v"), QStringLiteral("joined.zip")) != 0);
            return;
        }
        QCOMPARE(result, 0);
        QCOMPARE(archive.m_nMissing, 0);
        QCOMPARE(boxes.count(), 0);
        // A fresh test finds the set whole, and the join gives the source back.
        QCOMPARE(archive.TestArchive(QStringLiteral("v"), QString(), 1), 0);
        QCOMPARE(archive.m_nDamaged + archive.m_nMissing, 0);
        const int joined = archive.JoinArchive(QStringLiteral("v"), QStringLiteral("joined.zip"));
        QCOMPARE(joined, 0);
        QVERIFY(ReadBytes(set.path("joined.zip")) == set.source);
    }

    // A work folder without a single volume is not an archive that was repaired.
    void emptyFolderCannotBeRepaired()
    {
        QTemporaryDir empty;
        TestMessageBoxes boxes;
        CVolumeArchive archive;
        archive.SetWorkFolder(empty.path());
        QCOMPARE(archive.TestArchive(QStringLiteral("v"), QString(), 1), 0);
        QVERIFY(archive.m_nMissing > 0);
        QVERIFY(archive.RepairArchive() != 0);
    }

    // Nothing tests or repairs the set first, so the join has to find the bad sector by itself and
    // stop with -7, though a single bad sector could be repaired.
    void joinOfDamagedSetFails()
    {
        Set set(kSixVolumes);
        QVERIFY(set.ok);
        QVERIFY(DamageSector(set.path("v001"), 5));
        CVolumeArchive archive;
        archive.SetWorkFolder(set.dir.path());
        QCOMPARE(archive.JoinArchive(QStringLiteral("v"), QStringLiteral("joined.zip")), -7);
        QCOMPARE(archive.m_nDamaged, 1);
    }

    // The foreign v003 has the same size, layout and data, so the identifier in its header is what
    // gives it away. The old file is removed first because QFile::copy does not overwrite.
    void volumeOfAnotherSet()
    {
        Set set(kSixVolumes);
        Set other(kSixVolumes, QStringLiteral("9999999999"));
        QVERIFY(set.ok && other.ok);
        QVERIFY(QFile::remove(set.path("v003")));
        QVERIFY(QFile::copy(other.path("v003"), set.path("v003")));
        CVolumeArchive archive;
        archive.SetWorkFolder(set.dir.path());
        QCOMPARE(archive.TestArchive(QStringLiteral("v"), QString(), 1), -33);
    }

    void craftedHeaders_data()
    {
        QTest::addColumn<CraftFn>("craft");
        using C = std::function<void(Header&)>;
        QTest::newRow("no volumes") << C([](Header& h) { h.count = 0; });
        // The groups move with the count, 65535 / 5 = 13107 and in the next row 90 / 5 = 18, so
        // these two fields still agree with each other.
        QTest::newRow("too many volumes") << C([](Header& h) { h.count = 65535; h.groups = 13107; });
        QTest::newRow("more files than the table") << C([](Header& h) { h.count = 90; h.groups = 18; });
        QTest::newRow("level without a count") << C([](Header& h) { h.level = 200; });
        QTest::newRow("groups wrong") << C([](Header& h) { h.groups = 40; });
        QTest::newRow("kind") << C([](Header& h) { h.kind = 7; });
        QTest::newRow("index past the set") << C([](Header& h) { h.index = 300; });
        QTest::newRow("sectors past the volume") << C([](Header& h) { h.sectors = 65535; });
        // 2834 sectors would fit in a volume, but v001 is not the last of its set and so must hold
        // the full 2835.
        QTest::newRow("sectors not matching the size") << C([](Header& h) { h.sectors = 2834; });
        QTest::newRow("size of another set") << C([](Header& h) { h.sourceSize = 0xFFFFFFFFu; });
        QTest::newRow("identifier not digits") << C([](Header& h) { h.identifier[4] = 'x'; });
    }
    void craftedHeaders()
    {
        QFETCH(CraftFn, craft);
        Set set(kSixVolumes);
        QVERIFY(set.ok);
        uint8_t s[kSectorSize];
        QVERIFY(GetSector(set.path("v001"), 0, s));
        Header h = DecodeHeader(s);
        QVERIFY(HeaderIsConsistent(h));
        craft(h);
        QVERIFY(!HeaderIsConsistent(h));
        EncodeHeader(h, s);
        QCOMPARE(CheckSector(s), 500); // sealed as a good sector: only the values are wrong
        QVERIFY(PutSector(set.path("v001"), 0, s));
        // The header copy gets the same values, since an intact one could stand in for the first.
        QVERIFY(PutSector(set.path("v001"), 2835 + 5 + 1, s));
        CVolumeArchive archive;
        archive.SetWorkFolder(set.dir.path());
        int a, b, c, d;
        QCOMPARE(archive.ReadVolumeHeader(set.path("v001"), a, b, c, d, 1), -1);
        QCOMPARE(archive.TestArchive(QStringLiteral("v"), QString(), 1), 0);
        // Entry 2 is v001, as entries count from 1. The bad header takes that volume out of the
        // count, 6 - 1 = 5, and the test still goes through the rest.
        QCOMPARE(archive.m_entries[2].error, -2);
        QCOMPARE(archive.m_nVolumesFound, 5);
        QCOMPARE(archive.m_nParityFound, 2);
    }

    void headerComparisons()
    {
        Set set(kSixVolumes);
        QVERIFY(set.ok);
        CVolumeArchive archive;
        int schema = 0, program = 0, format = 0, id = 0;
        QCOMPARE(archive.ReadVolumeHeader(set.path("v000"), schema, program, format, id, 1), 0);
        QCOMPARE(archive.Identifier(), QStringLiteral("4711471147"));
        // The same header is newer than 226, which gives -100 and a negative schema, and older
        // than 228, which gives 1.
        archive.SetVersions(200, 1600, 226);
        QCOMPARE(archive.ReadVolumeHeader(set.path("v001"), schema, program, format, id, 0), -100);
        QVERIFY(schema < 0);
        archive.SetVersions(200, 1600, 228);
        QCOMPARE(archive.ReadVolumeHeader(set.path("v001"), schema, program, format, id, 0), 1);
        archive.SetIdentifier(QStringLiteral("0000000000"));
        QCOMPARE(archive.ReadVolumeHeader(set.path("v001"), schema, program, format, id, 0), -33);
        // A header without the identity check: an older archiver.
        uint8_t s[kSectorSize];
        QVERIFY(GetSector(set.path("v002"), 0, s));
        // These are the last four of the header's 500 data bytes. Without a new seal the sector
        // would be damaged, not merely lacking the check. The archive's identifier still differs
        // from the set's, yet the answer is -34 and not -33, so this is judged before the
        // identifier.
        std::memset(s + 496, 0, 4);
        SealSector(s, 500);
        QVERIFY(PutSector(set.path("v002"), 0, s));
        QCOMPARE(archive.ReadVolumeHeader(set.path("v002"), schema, program, format, id, 0), -34);
        TestMessageBoxes boxes;
        QCOMPARE(archive.ReadVolumeHeader(set.path("nothing"), schema, program, format, id, 0), -1);
        QVERIFY(boxes.anyContains(QStringLiteral("Nie mogę otworzyć pliku! \n '")));
    }
};


// The Q_OBJECT class is declared in this source and not in a header, so its moc output has to be
// included below.
QTEST_GUILESS_MAIN(TestVolumeArchive)
#include "tst_volume_archive.moc"
