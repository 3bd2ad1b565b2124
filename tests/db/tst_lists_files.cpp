// Id/name lists, FileExists and GetEnvVar.

#include "db/CIdNameList.h"
#include "db/FileHelpers.h"
#include "tests/support/TestMessageBoxes.h"

#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

// The slots share no state, and each builds the list or temporary directory it uses.
class TestListsFiles : public QObject {
    Q_OBJECT
private slots:
    void idNameList()
    {
        CIdNameList list;
        QCOMPARE(list.FindIndexById(1), -1);
        // Both searches report a miss as -1, but one returns a position and the other an id, so -1
        // cannot serve as an id.
        QCOMPARE(list.FindIdByName("AB"), -1);
        QVERIFY(list.Add(7, "Księga główna", "AB"));
        QVERIFY(list.AddWithFlag(8, "Księga Łódź", "ŁÓ", 3));
        // A repeated id is accepted and kept as a third entry; searches then return the first
        // match, so id 7 stays at index 0.
        QVERIFY(list.Add(7, "drugi z tym samym id", "ab"));
        QCOMPARE(list.GetCount(), 3);
        QCOMPARE(list.GetAt(0).flag, 0);
        QCOMPARE(list.GetAt(1).flag, 3);
        QCOMPARE(list.FindIdByName("ab"), 7);   // case ignored, first match
        QCOMPARE(list.FindIdByName("łó"), 8);   // Polish letters too
        QCOMPARE(list.FindIdByName("Księga główna"), -1); // the name is never compared
        QCOMPARE(list.FindIndexById(7), 0);
        QCOMPARE(list.FindIndexById(8), 1);
        // Positions just before the first entry and just past the last give an empty name.
        QCOMPARE(list.GetNameAt(-1), QString());
        QCOMPARE(list.GetNameAt(3), QString());
        QCOMPARE(list.GetNameAt(1), QString("Księga Łódź"));
        // GetAt hands out a reference, so this assignment changes the list itself.
        list.GetAt(1).name = "Inna";
        QCOMPARE(list.GetNameAt(1), QString("Inna"));
        list.RemoveAll();
        QCOMPARE(list.GetCount(), 0);
        IdNameItem fresh;
        QCOMPARE(fresh.id, 0);
        QCOMPARE(fresh.flag, 0);
        QVERIFY(fresh.name.isEmpty() && fresh.name2.isEmpty());
    }

    void fileExists()
    {
        TestMessageBoxes boxes;
        QTemporaryDir dir;
        const QString file = dir.filePath("plik ż.txt");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        QVERIFY(FileExists(file));
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner));
        QVERIFY(FileExists(file)); // read-only
        // FileExists asks for a readable file, not merely an existing path: a directory fails, and
        // so does the write-only file below.
        QVERIFY(!FileExists(dir.path()));
        QVERIFY(!FileExists(""));
        QVERIFY(!FileExists(dir.filePath("missing")));
        if (::geteuid() != 0) { // root reads everything
            QVERIFY(QFile::setPermissions(file, QFile::WriteOwner));
            QVERIFY(!FileExists(file));
        }
        // A missing or unreadable file must be reported by the return value alone, without a
        // message box.
        QCOMPARE(boxes.count(), 0);
    }

    void envVar()
    {
        qputenv("VEY_TEST_ENV", "wartość");
        QCOMPARE(GetEnvVar("VEY_TEST_ENV"), QString("wartość"));
        qunsetenv("VEY_TEST_ENV");
        QCOMPARE(GetEnvVar("VEY_TEST_ENV"), QString());
        // 4096 bytes is the longest value returned. One byte more gives an empty string, not a
        // shortened one, and looks the same as an unset variable.
        qputenv("VEY_TEST_ENV", QByteArray(4096, 'a'));
        QCOMPARE(GetEnvVar("VEY_TEST_ENV").size(), 4096);
        qputenv("VEY_TEST_ENV", QByteArray(4097, 'a'));
        QCOMPARE(GetEnvVar("VEY_TEST_ENV"), QString());
    }
};

QTEST_GUILESS_MAIN(TestListsFiles)
#include "tst_lists_files.moc"
