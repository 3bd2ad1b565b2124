// Zip packing and unpacking of backups (one deflated entry), and quick archive files: masking, checksum,
// names, and files readable by their owner only.
#include "backup/CVolumeArchive.h"
#include "tests/support/TestMessageBoxes.h"
#include "VolumeTestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

using namespace VolumeTest;

namespace {

// Stands in for the progress window: it shows nothing and keeps what Pack, Unpack and MaskCopy
// report, so a test can compare the announced range and the number of steps with the size of the
// file.
class Progress : public IArchiveProgress {
public:
    // The range starts at -1 so that a SetRange that never came cannot pass for a computed one;
    // the smallest range expected here is 1, for an empty file.
    int high = -1, pos = 0, steps = 0;
    void SetRange(int, int h) override { high = h; }
    void SetStep(int) override {}
    void SetPos(int p) override { pos = p; }
    void StepIt() override { ++steps; }
};

// Only the read and write bits of group and others count; owner and execute bits are not looked
// at. Mode 0600 passes, 0640 fails on ReadGroup.
bool OwnerOnly(const QString& path)
{
    const auto p = QFileInfo(path).permissions();
    return (p & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther)) == 0;
}

} // namespace

class TestBackupZip : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        // Set before the first test runs, so whatever looks up the data folder through this
        // variable later in the process lands in the temporary folder and not in the user's own.
        qputenv("XDG_DATA_HOME", m_home.path().toLocal8Bit());
        QDir().mkpath(m_home.path() + QStringLiteral("/Korfin/VEY Lumetra/LOG"));
    }

    void packAndUnpack_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("empty file") << 0;
        QTest::newRow("backup") << 300000;
    }
    void packAndUnpack()
    {
        QFETCH(int, size);
        QTemporaryDir dir;
        // Half source bytes and half one repeated letter. Taking the second half as size - size /
        // 2 keeps the total exact for an odd size too, and size 0 gives an empty array.
        QByteArray bytes = SourceBytes(size / 2) + QByteArray(size - size / 2, 'x');
        QVERIFY(WriteBytes(dir.filePath("vey2000.bak"), bytes));
        CVolumeArchive archive;
        Progress packing;
        // Success is 0 for Pack but 1 for Unpack below, so the two results must not be tested
        // alike.
        QCOMPARE(archive.Pack(dir.filePath("vey2000.bak"), dir.path(), QStringLiteral("vey2000.bak.zip"), &packing), 0);
        QVERIFY(OwnerOnly(dir.filePath("vey2000.bak.zip")));
        // One step for each full 65535 bytes and one more: 300000 / 65535 is 4, so the range is 5.
        // An empty file gives 1, never an empty range.
        QCOMPARE(packing.high, size / 65535 + 1);

        int error = 0;
        // The archive is read with libzip directly, so a mistake that Pack and Unpack share could
        // not hide itself in a round trip.
        zip_t* za = zip_open(QFile::encodeName(dir.filePath("vey2000.bak.zip")).constData(), ZIP_RDONLY, &error);
        QVERIFY(za);
        QCOMPARE(zip_get_num_entries(za, 0), zip_int64_t(1));
        zip_stat_t st;
        QCOMPARE(zip_stat_index(za, 0, 0, &st), 0);
        // The entry carries the bare file name, without the folder it was packed from. The name
        // belongs to the open archive, so it is read before zip_close.
        QCOMPARE(QString::fromUtf8(st.name), QStringLiteral("vey2000.bak"));
        QCOMPARE(qint64(st.size), qint64(size));
        // The compression method is checked only when there is data; for the empty entry it is
        // left open.
        if (size > 0)
            QCOMPARE(int(st.comp_method), int(ZIP_CM_DEFLATE));
        zip_close(za);

        // Unpack does not make its target folder: a missing one raises ArchiveFileException, as
        // missingFoldersRaise shows.
        QDir(dir.path()).mkdir(QStringLiteral("out"));
        Progress unpacking;
        QCOMPARE(archive.Unpack(dir.filePath("out"), dir.filePath("vey2000.bak.zip"), &unpacking), 1);
        QCOMPARE(archive.m_unpackedPath, dir.filePath("out") + QStringLiteral("/rozpakowane.bak"));
        QCOMPARE(ReadBytes(archive.m_unpackedPath), bytes);
        QVERIFY(OwnerOnly(archive.m_unpackedPath));
    }

    // An unpacked file never passes the limit: an entry that declares more is refused before anything is
    // written, and one whose header claims less is stopped by the bytes actually written.
    void unpackLimit_data()
    {
        QTest::addColumn<qint64>("claimed"); // the size the entry's headers give, -1 the true one
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("writes"); // whether any block may reach the file
        // The limit is inclusive: 300000 bytes pass a limit of 300000, and the next row fails with
        // a limit just one byte lower.
        QTest::newRow("within the limit") << qint64(-1) << qint64(300000) << 1 << true;
        QTest::newRow("declared above the limit") << qint64(-1) << qint64(299999) << 0 << false;
        // The claimed 1000 bytes pass the check against 100000, so writing begins; the real 300000
        // bytes then run over the limit on the way. That is why blocks may be written here
        // although the result is 0.
        QTest::newRow("header claims less") << qint64(1000) << qint64(100000) << 0 << true;
    }
    void unpackLimit()
    {
        QFETCH(qint64, claimed);
        QFETCH(qint64, limit);
        QFETCH(int, result);
        QFETCH(bool, writes);
        QTemporaryDir dir;
        const QByteArray bytes(300000, 'x'); // deflates to a few hundred bytes
        QVERIFY(WriteBytes(dir.filePath("vey2000.bak"), bytes));
        CVolumeArchive archive;
        QCOMPARE(archive.Pack(dir.filePath("vey2000.bak"), dir.path(), QStringLiteral("vey2000.bak.zip"), nullptr), 0);
        if (claimed >= 0) {
            // The uncompressed size in the local header (offset 22) and in the central directory entry (offset 24).
            QByteArray zip = ReadBytes(dir.filePath("vey2000.bak.zip"));
            const qint64 central = zip.indexOf(QByteArray("PK\x01\x02", 4));
            // Checked before the edit, because the offsets below count from these two signatures
            // and indexOf gives -1 when there is none.
            QVERIFY(zip.startsWith(QByteArray("PK\x03\x04", 4)) && central > 0);
            // The size stands in both headers, and both are changed so that they agree whichever
            // one a reader uses.
            for (qint64 at : {qint64(22), central + 24})
                for (int i = 0; i < 4; ++i)
                    zip[at + i] = char((claimed >> (8 * i)) & 0xFF);
            QVERIFY(WriteBytes(dir.filePath("vey2000.bak.zip"), zip));
        }
        QDir(dir.path()).mkdir(QStringLiteral("out"));
        TestMessageBoxes boxes;
        archive.m_unpackLimit = limit;
        Progress progress; // a step for every block written
        QCOMPARE(archive.Unpack(dir.filePath("out"), dir.filePath("vey2000.bak.zip"), &progress), result);
        if (!writes)
            QCOMPARE(progress.steps, 0);
        const QString out = dir.filePath("out") + QStringLiteral("/rozpakowane.bak");
        if (result == 1) {
            QCOMPARE(ReadBytes(out), bytes);
            QCOMPARE(boxes.count(), 0);
        } else {
            // A refused or stopped unpacking leaves no partial file, even when some blocks had
            // already been written.
            QVERIFY(!QFile::exists(out));
            QVERIFY(boxes.anyContains(QStringLiteral("Błąd przy dekompresji archiwum...")));
        }
    }

    // The unpacked file has a name of the program's own: a file of the folder named as the archive's entry
    // (here the dump that the folder keeps) stays as it was.
    void unpackKeepsTheFolderFiles()
    {
        QTemporaryDir dir;
        QVERIFY(WriteBytes(dir.filePath("vey2000.bak"), SourceBytes(1000)));
        CVolumeArchive archive;
        QCOMPARE(archive.Pack(dir.filePath("vey2000.bak"), dir.path(), QStringLiteral("vey2000.bak.zip"), nullptr), 0);
        const QByteArray kept("the folder's own file");
        // The archive already holds the first content, so the file can now differ from its own
        // entry. Unpacking under the entry's name would overwrite these bytes and fail the last
        // comparison.
        QVERIFY(WriteBytes(dir.filePath("vey2000.bak"), kept));
        QCOMPARE(archive.Unpack(dir.path(), dir.filePath("vey2000.bak.zip"), nullptr), 1);
        QCOMPARE(ReadBytes(archive.m_unpackedPath), SourceBytes(1000));
        QCOMPARE(ReadBytes(dir.filePath("vey2000.bak")), kept);
        QVERIFY(QFile::remove(archive.m_unpackedPath));
    }

    void missingFoldersRaise()
    {
        QTemporaryDir dir;
        QVERIFY(WriteBytes(dir.filePath("a.bak"), "abc"));
        CVolumeArchive archive;
        TestMessageBoxes boxes;
        QVERIFY_THROWS_EXCEPTION(ArchiveFileException,
                                 archive.Pack(dir.filePath("a.bak"), dir.filePath("nowhere"), QStringLiteral("a.zip"), nullptr));
        // A good archive is needed here, so that the exception after it can come only from the
        // missing target folder.
        QCOMPARE(archive.Pack(dir.filePath("a.bak"), dir.path(), QStringLiteral("a.zip"), nullptr), 0);
        QVERIFY_THROWS_EXCEPTION(ArchiveFileException,
                                 archive.Unpack(dir.filePath("nowhere"), dir.filePath("a.zip"), nullptr));
        QVERIFY_THROWS_EXCEPTION(ArchiveFileException,
                                 archive.Unpack(dir.path(), dir.filePath("no.zip"), nullptr));
        // The three exceptions come without a message box. This must be checked before the next
        // Pack, which reports its failure with one.
        QCOMPARE(boxes.count(), 0);
        // A source that cannot be read is the packing's own failure.
        QCOMPARE(archive.Pack(dir.filePath("missing.bak"), dir.path(), QStringLiteral("b.zip"), nullptr), -26);
        QVERIFY(boxes.anyContains(QStringLiteral("Wystąpił błąd przy pakowaniu pliku")));
    }

    void damagedZipFailsUnpacking()
    {
        QTemporaryDir dir;
        QVERIFY(WriteBytes(dir.filePath("a.bak"), SourceBytes(100000)));
        CVolumeArchive archive;
        QCOMPARE(archive.Pack(dir.filePath("a.bak"), dir.path(), QStringLiteral("a.zip"), nullptr), 0);
        QByteArray zip = ReadBytes(dir.filePath("a.zip"));
        // Flipping all eight bits makes sure the byte changes, whatever its value was.
        zip[zip.size() / 2] = char(zip[zip.size() / 2] ^ 0xFF);
        QVERIFY(WriteBytes(dir.filePath("a.zip"), zip));
        QDir(dir.path()).mkdir(QStringLiteral("out"));
        TestMessageBoxes boxes;
        // Any result but 1 will do, since damage can show up as broken deflate data or as a wrong
        // checksum at the end.
        QVERIFY(archive.Unpack(dir.filePath("out"), dir.filePath("a.zip"), nullptr) != 1);
        QVERIFY(boxes.anyContains(QStringLiteral("Błąd przy dekompresji archiwum...")));
    }

    // Masks a file in place, then unmasks it into a second file with the same MaskCopy. An empty
    // suffix replaces the source; any other is appended to its path to name the target.
    void maskRoundTrip()
    {
        QTemporaryDir dir;
        const QByteArray zip = SourceBytes(100000);
        const QString path = dir.filePath("vey2000.bak.zip");
        QVERIFY(WriteBytes(path, zip));
        CVolumeArchive archive;
        Progress progress;
        quint32 written = 0;
        QCOMPARE(archive.MaskCopy(path, QString(), written, &progress), 0);
        // 100000 / 32768 is 3, plus 1 makes 4. The steps match: three full blocks take 98304 bytes
        // and a fourth the remaining 1696.
        QCOMPARE(progress.high, 100000 / 32768 + 1);
        QCOMPARE(progress.steps, 4);
        const QByteArray masked = ReadBytes(path);
        QCOMPARE(masked.size(), zip.size());
        QVERIFY(masked != zip);
        QVERIFY(!QFile::exists(path + QStringLiteral(".tmp")));
        QVERIFY(OwnerOnly(path));
        quint32 stored = 0;
        QCOMPARE(CVolumeArchive::FileCrc32(path, stored, nullptr), 0);
        QCOMPARE(stored, written);
        // The checksum covers the masked bytes, those that lie on the disk, so FileCrc32 can check
        // an archive without unmasking it.
        QCOMPARE(written, VolumeFormat::Crc32(masked.constData(), std::size_t(masked.size())));

        const QString name = CVolumeArchive::QuickArchiveName(QStringLiteral("vey"), QStringLiteral("227"), written);
        // Three letters of prefix, three digits of version, eight hex digits of checksum and
        // ".bkc" make 18.
        QCOMPARE(name.size(), 18);
        QVERIFY(QFile::rename(path, dir.filePath(name)));
        quint32 read = 0;
        QCOMPARE(archive.MaskCopy(dir.filePath(name), QStringLiteral(".zip"), read, nullptr), 0);
        // When unmasking, the checksum is taken over the masked input and not over the output, so
        // it equals the one in the file's name.
        QCOMPARE(read, written);
        QCOMPARE(ReadBytes(dir.filePath(name) + QStringLiteral(".zip")), zip);
        QVERIFY(OwnerOnly(dir.filePath(name) + QStringLiteral(".zip")));
        QString version;
        quint32 fromName = 0;
        QVERIFY(CVolumeArchive::ParseQuickArchiveName(name, &version, &fromName));
        // The name holds the version as bare digits; parsing puts the dot after the first, so 227
        // comes back as 2.27.
        QCOMPARE(version, QStringLiteral("2.27"));
        QCOMPARE(fromName, written);
    }

    void emptyFileChecksum()
    {
        QTemporaryDir dir;
        QVERIFY(WriteBytes(dir.filePath("e"), QByteArray()));
        CVolumeArchive archive;
        // Starts at 1 so that the 0 expected below must have been set by MaskCopy. In the name
        // that 0 is padded to eight digits.
        quint32 crc = 1;
        QCOMPARE(archive.MaskCopy(dir.filePath("e"), QString(), crc, nullptr), 0);
        QCOMPARE(crc, 0u);
        QCOMPARE(CVolumeArchive::QuickArchiveName(QStringLiteral("vey"), QStringLiteral("227"), crc),
                 QStringLiteral("vey22700000000.bkc"));
    }

    void quickArchiveNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("good") << "vey2270A1B2C3D.bkc" << true;
        QTest::newRow("lower hex") << "vey2270a1b2c3d.bkc" << true;
        QTest::newRow("short") << "vey2270A1B2C3.bkc" << false;
        QTest::newRow("letters in version") << "vey2x70A1B2C3D.bkc" << false;
        QTest::newRow("not hex") << "vey2270A1B2C3G.bkc" << false;
        QTest::newRow("other prefix") << "vex2270A1B2C3D.bkc" << false;
        QTest::newRow("other extension") << "vey2270A1B2C3D.bak" << false;
    }
    void quickArchiveNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        // Both outputs may be null when only the validity of the name is asked for.
        QCOMPARE(CVolumeArchive::ParseQuickArchiveName(name, nullptr, nullptr), valid);
    }

    void maskCopyFailures()
    {
        QTemporaryDir dir;
        CVolumeArchive archive;
        TestMessageBoxes boxes;
        quint32 crc = 0;
        QCOMPARE(archive.MaskCopy(dir.filePath("none"), QString(), crc, nullptr), -1);
        QVERIFY(boxes.anyContains(QStringLiteral("Nie mogę otworzyć pliku '")));
        QVERIFY(WriteBytes(dir.filePath("a"), "abc"));
        // The suffix makes the target a path below "a", which is a plain file and not a folder, so
        // it cannot be created under any user's rights.
        QCOMPARE(archive.MaskCopy(dir.filePath("a"), QStringLiteral("/x/y"), crc, nullptr), -2);
        QVERIFY(boxes.anyContains(QStringLiteral("Nie mogę utworzyć pliku '")));
        QCOMPARE(CVolumeArchive::FileCrc32(dir.filePath("none"), crc, nullptr), -1);
    }
};

// No GUI application is started, so no display is needed; each case that expects a message creates
// its TestMessageBoxes before the call that raises it.
QTEST_GUILESS_MAIN(TestBackupZip)
#include "tst_backup_zip.moc"
