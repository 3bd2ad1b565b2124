// Files that take their final name without ever replacing another file: on an ordinary file system and on
// one that refuses both a rename without replacing and a hard link (exFAT through FUSE).
#include "db/PrivateFiles.h"
#include "tests/support/RefusingFileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <optional>

class TestPrivateFiles : public QObject {
    Q_OBJECT

    static QByteArray Read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(nieczytelny)");
    }
    static bool Write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }

private slots:
    // The name is taken when nothing has it, and whatever has it (a file, a link, a link to nothing, a
    // folder) stays exactly as it was, the new file beside it; nothing else is left in the folder.
    void takesOnlyAFreeName_data()
    {
        QTest::addColumn<bool>("refusing");
        QTest::addColumn<QString>("there");
        for (const bool refusing : {false, true}) {
            const char* fs = refusing ? "no exclusive rename, no links" : "ordinary";
            for (const char* there : {"nothing", "file", "link", "dangling link", "folder"})
                QTest::addRow("%s: %s", fs, there) << refusing << QString::fromLatin1(there);
        }
    }
    void takesOnlyAFreeName()
    {
        QFETCH(bool, refusing);
        QFETCH(QString, there);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString from = dir.filePath(QStringLiteral("archiwum.part"));
        const QString to = dir.filePath(QStringLiteral("archiwum.bkc"));
        const QString outside = dir.filePath(QStringLiteral("inny"));
        QVERIFY(Write(from, "nowe archiwum"));
        QVERIFY(Write(outside, "cudzy plik"));
        if (there == QLatin1String("file"))
            QVERIFY(Write(to, "starsze archiwum"));
        else if (there == QLatin1String("link"))
            QVERIFY(QFile::link(outside, to));
        else if (there == QLatin1String("dangling link"))
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("brak")), to));
        else if (there == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(to));
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);

        std::optional<RefusingFileSystem::Scope> scope;
        if (refusing)
            scope.emplace(QFile::encodeName(dir.path()));
        errno = 0;
        const bool renamed = PrivateFiles::RenameWithoutReplacing(from, to);
        const int error = errno;
        scope.reset();

        const QStringList after = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        if (there == QLatin1String("nothing")) {
            QVERIFY2(renamed, strerror(error));
            QCOMPARE(Read(to), QByteArray("nowe archiwum"));
            QVERIFY(!QFileInfo::exists(from));
            QCOMPARE(after, (QStringList{QStringLiteral("archiwum.bkc"), QStringLiteral("inny")}));
        } else {
            QVERIFY(!renamed);
            QCOMPARE(error, EEXIST);
            QCOMPARE(after, before);
            QCOMPARE(Read(from), QByteArray("nowe archiwum"));
            QCOMPARE(Read(outside), QByteArray("cudzy plik"));
            const QFileInfo info(to);
            if (there == QLatin1String("file"))
                QCOMPARE(Read(to), QByteArray("starsze archiwum"));
            else if (there == QLatin1String("folder"))
                QVERIFY(info.isDir() && !info.isSymLink());
            else
                QCOMPARE(info.symLinkTarget(), there == QLatin1String("link") ? outside : dir.filePath(QStringLiteral("brak")));
        }
    }
};

QTEST_GUILESS_MAIN(TestPrivateFiles)
#include "tst_private_files.moc"
