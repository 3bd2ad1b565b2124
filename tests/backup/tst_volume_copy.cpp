// Copying a volume set into the work folder: from a folder, from removable media mounted as a folder
// (one medium after another), and the buffered copy's answers to an unreadable block.
#include "backup/CVolumeArchive.h"
#include "tests/support/TestMessageBoxes.h"
#include "VolumeTestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

using namespace VolumeTest;

namespace {

// Renames a set's files as they stand on media: work-folder name, file count, ".vey".
QStringList MediaNames(const QString& folder, int files)
{
    QStringList names;
    QDir dir(folder);
    // The list is complete before the loop renames anything, so new names can't turn up in it.
    // Sorting by name puts the volumes before the parity files; mediaOneAfterAnother depends on
    // that when it takes names[0] to names[2] as v000, v001 and vv000.
    for (const QString& n : dir.entryList({QStringLiteral("v*")}, QDir::Files, QDir::Name)) {
        if (n.size() > 5)
            continue;
        // In a set of 14 files v000 becomes v000014.vey. Names that already have this form are
        // longer than the five characters of vv000 and were skipped above.
        const QString media = n + QStringLiteral("%1.vey").arg(files, 3, 10, QLatin1Char('0'));
        dir.rename(n, media);
        names << media;
    }
    return names;
}

// An engine whose medium fails to read the block at one offset, once or always.
class FaultyMedium : public CVolumeArchive {
public:
    // -1 turns the fault off, as no file position equals it.
    qint64 badOffset = -1;
    qint64 secondBadOffset = -1; // always unreadable
    // How many reads at badOffset still fail. It counts down to 0, after which the block reads
    // normally; a negative value is not counted down, so the block stays bad.
    int failures = 1;

protected:
    // The position is compared before the read and does not move on a failure, so a retry meets
    // the same block. A fault takes effect only when a read starts exactly at its offset.
    qint64 ReadBlock(QFile& file, char* data, qint64 size) override
    {
        if (file.pos() == secondBadOffset)
            return -1;
        if (file.pos() == badOffset && failures != 0) {
            if (failures > 0)
                --failures;
            return -1;
        }
        return CVolumeArchive::ReadBlock(file, data, size);
    }
};

} // namespace

class TestVolumeCopy : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        // Must come before the first archive object is made, so that the data home is the
        // temporary one.
        qputenv("XDG_DATA_HOME", m_home.path().toLocal8Bit());
        QDir().mkpath(m_home.path() + QStringLiteral("/Korfin/VEY Lumetra/LOG"));
    }

    void elevenVolumesFromFolder()
    {
        QTemporaryDir media, work;
        // Ten full volumes and 999 bytes make 11 volumes; their groups of 5, 5 and 1 add three
        // parity files, hence 14 files.
        QVERIFY(WriteBytes(media.filePath("src"), SourceBytes(10 * kVolumeBytes + 999)));
        int files = 0;
        VolumeSetOptions options;
        options.identifier = QStringLiteral("1234512345");
        QCOMPARE(WriteVolumeSet(media.filePath("src"), media.path(), options, &files), 0);
        QCOMPARE(files, 14);
        const QStringList names = MediaNames(media.path(), files);
        QCOMPARE(names.size(), 14);
        for (const QString& n : names)
            QVERIFY(n.endsWith(QLatin1String("014.vey")));
        // Strays: a name of another length, and a volume of another set under a free name.
        QVERIFY(WriteBytes(media.filePath("v0001014.vey"), "stray"));
        QTemporaryDir other;
        QVERIFY(WriteBytes(other.filePath("src"), SourceBytes(20000, 3)));
        VolumeSetOptions otherOptions;
        otherOptions.identifier = QStringLiteral("5555555555");
        QCOMPARE(WriteVolumeSet(other.filePath("src"), other.path(), otherOptions), 0);
        // The foreign volume gets the unused number 99 and the right file count 014, so its name
        // fits the set and its header has to give it away.
        QVERIFY(QFile::copy(other.filePath("v000"), media.filePath("v099014.vey")));

        TestMessageBoxes boxes;
        CVolumeArchive archive;
        archive.SetWorkFolder(work.path());
        QCOMPARE(archive.CopyVolumesFromFolder(media.path()), 0);
        QVERIFY(boxes.anyContains(QStringLiteral("Nie jest to plik z aktualnego archiwum!.")));
        QVERIFY(!QFile::exists(work.filePath("v099")));
        QCOMPARE(QDir(work.path()).entryList(QDir::Files).size(), 14);
        QCOMPARE(archive.TestArchive(QStringLiteral("v"), QString(), 1), 0);
        QCOMPARE(archive.m_nVolumesFound, 11);
        QCOMPARE(archive.m_nParityFound, 3);
        QCOMPARE(archive.JoinArchive(QStringLiteral("v"), QStringLiteral("joined")), 0);
        QCOMPARE(ReadBytes(work.filePath("joined")), ReadBytes(media.filePath("src")));
    }

    void newerAndOlderArchivers()
    {
        QTemporaryDir newer, older, work1, work2;
        QVERIFY(WriteBytes(newer.filePath("src"), SourceBytes(3000)));
        VolumeSetOptions options;
        options.schemaVersion = 228;
        int files = 0;
        QCOMPARE(WriteVolumeSet(newer.filePath("src"), newer.path(), options, &files), 0);
        MediaNames(newer.path(), files);
        TestMessageBoxes boxes;
        CVolumeArchive archive;
        archive.SetWorkFolder(work1.path());
        // The result is 0 although no file is copied, so 0 must not be taken to mean that volumes
        // have arrived.
        QCOMPARE(archive.CopyVolumesFromFolder(newer.path()), 0);
        QVERIFY(boxes.anyContains(QStringLiteral("Wersja bazy w archiwum jest wyższa niż wersja aktualnej bazy.")));
        QCOMPARE(QDir(work1.path()).entryList(QDir::Files).size(), 0);

        // Headers without the identity check (an older archiver): one warning, then no more checks.
        QVERIFY(WriteBytes(older.filePath("src"), SourceBytes(3000)));
        QCOMPARE(WriteVolumeSet(older.filePath("src"), older.path(), VolumeSetOptions(), &files), 0);
        // 3000 bytes make one volume and one parity file. Both are changed while they still have
        // their work-folder names, and sealed again so that they remain good sectors.
        for (const QString& n : {QStringLiteral("v000"), QStringLiteral("vv000")}) {
            uint8_t s[512];
            QVERIFY(GetSector(older.filePath(n), 0, s));
            std::memset(s + 496, 0, 4);
            VolumeFormat::SealSector(s, 500);
            QVERIFY(PutSector(older.filePath(n), 0, s));
        }
        MediaNames(older.path(), files);
        // The messages of the first half must go, or the count of 1 below would include them. The
        // second copy also gets its own archive object, free of what the first one read.
        boxes.clear();
        CVolumeArchive second;
        second.SetWorkFolder(work2.path());
        QCOMPARE(second.CopyVolumesFromFolder(older.path()), 0);
        QCOMPARE(boxes.count(), 1);
        QVERIFY(boxes.texts().value(0).startsWith(QStringLiteral("Wygląda na to, że zawartość tego archiwum")));
        QCOMPARE(QDir(work2.path()).entryList(QDir::Files).size(), 2);
    }

    void mediaOneAfterAnother()
    {
        QTemporaryDir set, drive, work;
        QVERIFY(WriteBytes(set.filePath("src"), SourceBytes(kVolumeBytes + 600)));
        int files = 0;
        QCOMPARE(WriteVolumeSet(set.filePath("src"), set.path(), VolumeSetOptions(), &files), 0);
        QCOMPARE(files, 3);
        const QStringList names = MediaNames(set.path(), files);
        // The media inserted: an empty drive, v001, v001 again, vv000, v000.
        const QStringList inserted = {QString(), names[1], names[1], names[2], names[0]};
        // The handler holds next, texts and the folders by reference, so it must not outlive them.
        // The previous handler is therefore put back right after the copy, before a failing
        // QCOMPARE could leave the function.
        int next = 0;
        QStringList texts;
        auto previous = Vey::SetMessageBoxHandler([&](const Vey::MessageBoxRequest& r) {
            texts << r.text;
            if (r.text.startsWith(QStringLiteral("Włóż do napędu dysk"))) {
                for (const QString& f : QDir(drive.path()).entryList(QDir::Files))
                    QFile::remove(drive.filePath(f));
                // Cancelling once the list is used up ends a copy that asks too often, instead of
                // letting it ask without end.
                if (next >= inserted.size())
                    return int(Vey::IDCANCEL);
                const QString name = inserted[next++];
                if (!name.isEmpty())
                    QFile::copy(set.filePath(name), drive.filePath(name));
                return int(Vey::IDOK);
            }
            return Vey::DefaultAnswer(r.flags);
        });
        CVolumeArchive archive;
        archive.SetWorkFolder(work.path());
        archive.SetRemovableMediaFolder(drive.path());
        const int result = archive.CopyVolumesFromFloppies();
        Vey::SetMessageBoxHandler(previous);
        QCOMPARE(result, 0);
        QCOMPARE(next, 5);
        QVERIFY(texts.contains(QStringLiteral("Włóż dyskietkę z kopią archiwalną bazy.")));
        QVERIFY(texts.contains(QStringLiteral("Już kopiowałem ten plik. Ile razy można...")));
        // Of the three files one is copied after the first v001, so 2 are left, and the repeated
        // v001 does not lower that. After vv000 it is 1, which needs a different Polish wording,
        // so both texts are checked.
        QVERIFY(texts.contains(QStringLiteral(
            "Włóż do napędu dysk z kopią archiwalną bazy danych.\n(Zostały jeszcze 2 dyskietki do skopiowania.)")));
        QVERIFY(texts.contains(QStringLiteral(
            "Włóż do napędu dysk z kopią archiwalną bazy danych.\n(Została jeszcze 1 dyskietka do skopiowania.)")));
        QCOMPARE(archive.TestArchive(QStringLiteral("v"), QString(), 1), 0);
        QCOMPARE(archive.m_nMissing + archive.m_nDamaged, 0);
    }

    // The bad block starts at byte 1024 of 5120. Ignore and retry reach the full length, while
    // skip and cancel leave the 1024 bytes already written. Ignore and skip both return 1, so the
    // result alone does not tell a filled gap from a file cut short.
    void unreadableBlock_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("result");
        QTest::addColumn<qint64>("length");
        QTest::newRow("ignore") << 4 << 1 << qint64(5120);
        QTest::newRow("retry") << 1 << 0 << qint64(5120);
        QTest::newRow("skip the disk") << 3 << 1 << qint64(1024);
        QTest::newRow("cancel") << 2 << -77 << qint64(1024);
    }
    void unreadableBlock()
    {
        QFETCH(int, answer);
        QFETCH(int, result);
        QFETCH(qint64, length);
        QTemporaryDir dir;
        const QByteArray bytes = SourceBytes(5120);
        QVERIFY(WriteBytes(dir.filePath("in"), bytes));
        FaultyMedium archive;
        archive.badOffset = 1024;
        int asked = 0;
        archive.m_readErrorPrompt = [&] { ++asked; return answer; };
        QCOMPARE(archive.CopyFile(dir.filePath("in"), dir.filePath("out"), 1), result);
        QCOMPARE(asked, 1);
        const QByteArray out = ReadBytes(dir.filePath("out"));
        QCOMPARE(qint64(out.size()), length);
        // The ignored block becomes 512 zero bytes, so what follows keeps its offset: the copy
        // agrees with the input again from 1024 + 512 = 1536.
        if (answer == 4) {
            QCOMPARE(out.mid(1024, 512), QByteArray(512, '\0'));
            QCOMPARE(out.left(1024), bytes.left(1024));
            QCOMPARE(out.mid(1536), bytes.mid(1536));
        } else if (answer == 1) {
            QCOMPARE(out, bytes);
        }
    }

    void ignoreAllAsksOnce()
    {
        QTemporaryDir dir;
        QVERIFY(WriteBytes(dir.filePath("in"), SourceBytes(2048)));
        FaultyMedium archive;
        archive.badOffset = 512;
        // Answer 5 for the block at 512 also covers the one at 1536, so there is one question,
        // while the result counts both blocks.
        archive.failures = -1; // the blocks never read; each ignore moves past them
        archive.secondBadOffset = 1536;
        int asked = 0;
        archive.m_readErrorPrompt = [&] { ++asked; return 5; };
        QCOMPARE(archive.CopyFile(dir.filePath("in"), dir.filePath("out"), 3), 2);
        QCOMPARE(asked, 1);
        QCOMPARE(QFileInfo(dir.filePath("out")).size(), qint64(2048));
    }
};

// The moc output is included below because the Q_OBJECT class is declared in this source.
QTEST_GUILESS_MAIN(TestVolumeCopy)
#include "tst_volume_copy.moc"
