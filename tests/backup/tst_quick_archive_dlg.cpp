// The quick archive files dialog: the listing, the test against the name's checksum, the deletion
// rules, the context menu's state, and the choice of the folder.
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "backup/CArchiveDatabase.h"
#include "backup/CProgressBarSink.h"
#include "backup/CQuickArchiveFilesDlg.h"
#include "ui/CVEYListCtrl.h"
#include "backup/CVolumeArchive.h"
#include "tests/support/LayoutCheck.h"
#include "tests/support/TestMessageBoxes.h"
#include "VolumeTestSupport.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QProgressBar>
#include <QThread>
#include <QtTest>

using namespace VolumeTest;

namespace {

// Writes a quick archive of the bytes into the folder, dated minutes ago; its name.
QString MakeQuickArchive(const QString& folder, const QByteArray& zip, int minutesAgo)
{
    // The final name carries the checksum, which is known only after the bytes have been read, so
    // the file starts under a working name and is renamed below.
    const QString path = folder + QStringLiteral("/vey2000.bak.zip");
    if (!WriteBytes(path, zip))
        return QString();
    CVolumeArchive archive;
    quint32 crc = 0;
    // Called here for the checksum it leaves in crc. A result other than 0 counts as failure, and
    // the caller then gets an empty name.
    if (archive.MaskCopy(path, QString(), crc, nullptr) != 0)
        return QString();
    // Characters 0-2 of the name are "vey", 3-5 the version "227" and 6-13 the eight checksum
    // digits; listTestAndDelete cuts and edits names by these positions.
    const QString name = CVolumeArchive::QuickArchiveName(QStringLiteral("vey"), QStringLiteral("227"), crc);
    QFile::rename(path, folder + QLatin1Char('/') + name);
    QFile f(folder + QLatin1Char('/') + name);
    f.open(QIODevice::ReadWrite);
    // Qt sets a file's time only while the file is open. The dialog lists archives by age, newest
    // first, so minutesAgo decides the row in which a test finds its archive.
    f.setFileTime(QDateTime::currentDateTime().addSecs(-60 * minutesAgo), QFileDevice::FileModificationTime);
    return name;
}

// The text must match in full, including the ampersand of the shortcut key, as in "&Testuj". Null
// when no action has it.
QAction* MenuAction(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

} // namespace

// The tests share one settings object and one archive folder inside a temporary home. init()
// empties the folder and points the settings at it again, so a test may rely only on the archives
// it makes itself. The dialogs are driven through their slots and members, and the message boxes
// are answered from a queue.
class TestQuickArchiveDlg : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_home;
    // Kept without a closing slash, while the settings give the same path back with one; the
    // expected texts below add it where needed.
    QString m_folder;
    CProgramSettings m_settings;

private slots:
    void initTestCase()
    {
        // Set before any dialog exists, so that the data folder, the logs and the profile all lie
        // in the temporary home and not in the user's own.
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
        VeyApp().m_workingFolder = m_home.path() + QStringLiteral("/Korfin/VEY Lumetra");
        QVERIFY(QDir().mkpath(VeyApp().m_workingFolder + QStringLiteral("/LOG")));
        VeyApp().SetProfilePath(m_home.filePath("VEYLumetra.ini"));
        m_folder = m_home.filePath("fast");
        QVERIFY(QDir().mkpath(m_folder));
    }

    // QtTest runs this before each test function and before each data row, so captionsWhole starts
    // with an empty folder three times.
    void init()
    {
        for (const QString& f : QDir(m_folder).entryList(QDir::Files))
            QFile::remove(m_folder + QLatin1Char('/') + f);
        m_settings.SetFastPath(m_folder);
    }

    void emptyFolder()
    {
        // Created before the dialog, so that a message shown while the dialog is being built would
        // also be counted in the check for 0 at the end.
        TestMessageBoxes boxes;
        CQuickArchiveFilesDlg dlg(m_settings);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Zarządzanie plikami szybkiej archiwizacji"));
        // An empty folder still gives one row, a placeholder. A count of 1 therefore doesn't prove
        // that there is an archive; m_bEmpty tells the two cases apart.
        QCOMPARE(dlg.m_list->GetItemCount(), 1);
        QCOMPARE(dlg.m_list->GetItemText(0, 0), QStringLiteral("<brak plików archiwizacji>"));
        QCOMPARE(dlg.m_list->GetItemText(0, 4), QStringLiteral("<brak>"));
        QCOMPARE(dlg.m_usage->text(), QStringLiteral("Zajętość dysku: 0 Mb."));
        QVERIFY(dlg.m_bEmpty);
        QVERIFY(!dlg.m_testButton->isEnabled());
        QVERIFY(!dlg.m_deleteButton->isEnabled());
        QCOMPARE(dlg.m_folderEdit->text(), m_folder + QLatin1Char('/'));
        // The caller owns the menu. Declared after the dialog, it is deleted before it.
        std::unique_ptr<QMenu> menu(dlg.BuildContextMenu());
        for (const char* t : {"&Testuj", "Testuj &wszystkie", "Usuń"})
            QVERIFY(!MenuAction(menu.get(), QString::fromUtf8(t))->isEnabled());
        QCOMPARE(boxes.count(), 0);
    }

    // In the program's font (each of its sizes), every column caption of the list shows whole.
    void captionsWhole_data()
    {
        QTest::addColumn<int>("size");
        for (int size : {8, 10, 12})
            QTest::newRow(qPrintable(QString::number(size))) << size;
    }

    void captionsWhole()
    {
        QFETCH(int, size);
        // A settings object of its own keeps the changed font size out of m_settings, which the
        // other tests share. The font is created before the dialog, which is then laid out with
        // it.
        CProgramSettings settings;
        settings.SetFastPath(m_folder);
        settings.m_nFontSize = size;
        settings.CreateAppFont();
        CQuickArchiveFilesDlg dlg(settings);
        dlg.show();
        // Widgets get their final sizes only once the window is shown, so the captions are
        // measured after that.
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // Compared with an empty list rather than by its size, so that a failure prints the first
        // differing entry.
        QCOMPARE(LayoutCheck::Faults(&dlg, dlg.windowTitle(), LayoutCheck::Captions), QStringList());
    }

    void listTestAndDelete()
    {
        // Ages of 1, 30 and 90 minutes put these archives in rows 0, 1 and 2.
        const QString newest = MakeQuickArchive(m_folder, SourceBytes(3000, 1), 1);
        const QString middle = MakeQuickArchive(m_folder, SourceBytes(2 * 1048576 + 5000, 2), 30);
        const QString oldest = MakeQuickArchive(m_folder, SourceBytes(1000, 3), 90);
        QVERIFY(!newest.isEmpty() && !middle.isEmpty() && !oldest.isEmpty());
        // The oldest one's name edited by hand: its checksum digits no longer match.
        QString edited = oldest;
        // Index 13 is the last of the eight checksum digits. A '0' becomes '1' and any other digit
        // becomes '0', so the digit always changes and the name keeps the form of an archive's
        // name.
        edited[13] = edited[13] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
        QVERIFY(QFile::rename(m_folder + QLatin1Char('/') + oldest, m_folder + QLatin1Char('/') + edited));
        QFile f(m_folder + QLatin1Char('/') + edited);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // 5400 seconds are the same 90 minutes as before, so the edited archive stays in the last
        // row.
        f.setFileTime(QDateTime::currentDateTime().addSecs(-5400), QFileDevice::FileModificationTime);
        f.close();
        // It has the right beginning and extension but no checksum digits after the version, so it
        // must not be listed: the count below stays 3.
        QVERIFY(WriteBytes(m_folder + QStringLiteral("/vey227notanarchive.bkc"), "x"));

        TestMessageBoxes boxes;
        CQuickArchiveFilesDlg dlg(m_settings);
        QCOMPARE(dlg.m_list->GetItemCount(), 3);
        QCOMPARE(dlg.m_list->GetItemText(0, 4), newest);
        QCOMPARE(dlg.m_list->GetItemText(1, 4), middle);
        QCOMPARE(dlg.m_list->GetItemText(2, 4), edited);
        QCOMPARE(dlg.m_list->GetItemText(0, 2), QStringLiteral("2.27"));
        QCOMPARE(dlg.m_list->GetItemText(0, 3), QStringLiteral("0x") + newest.mid(6, 8));
        // 2102152 bytes / 1024 is 2052.9, shown as "2052 kb": the size is cut, not rounded.
        QCOMPARE(dlg.m_list->GetItemText(1, 1), QStringLiteral("%1 kb").arg((2 * 1048576 + 5000) / 1024));
        QCOMPARE(dlg.m_list->GetItemText(0, 5), QStringLiteral("???"));
        // 3000 + 2102152 + 1000 bytes make 2106152, a little over 2 * 1048576, so the usage shows
        // 2 Mb.
        QCOMPARE(dlg.m_usage->text(), QStringLiteral("Zajętość dysku: 2 Mb."));
        QVERIFY(dlg.m_testButton->isEnabled());

        dlg.m_list->clearSelection();
        dlg.OnTest();
        QVERIFY(boxes.anyContains(QStringLiteral("Wybierz plik archiwizacji!")));
        std::unique_ptr<QMenu> menu(dlg.BuildContextMenu());
        QVERIFY(!MenuAction(menu.get(), QStringLiteral("&Testuj"))->isEnabled());
        // Testing all archives needs no selection, so this action stays enabled while the one for
        // a single archive is not.
        QVERIFY(MenuAction(menu.get(), QStringLiteral("Testuj &wszystkie"))->isEnabled());

        boxes.clear();
        // The bytes of this archive are intact; only its name was changed. The test fails because
        // the computed checksum differs from the digits in the name.
        dlg.m_list->SelectItem(2);
        dlg.OnTest();
        QCOMPARE(dlg.m_list->GetItemText(2, 5), QStringLiteral("błąd!"));
        QVERIFY(boxes.anyContains(QStringLiteral("Błędna suma kontrolna pliku!")));
        boxes.clear();
        // The edited archive is still in the list, yet testing all of them raises no message box,
        // unlike the test of a single one.
        dlg.OnTestAll();
        QCOMPARE(dlg.m_list->GetItemText(0, 5), QStringLiteral("OK!"));
        QCOMPARE(dlg.m_list->GetItemText(1, 5), QStringLiteral("OK!"));
        QCOMPARE(boxes.count(), 0);
        QVERIFY(dlg.m_testButton->isEnabled());

        dlg.m_list->SelectItem(0);
        dlg.OnDelete();
        QVERIFY(boxes.anyContains(QStringLiteral("Nie można usunąć najnowszej kopii zapasowej!")));
        QVERIFY(QFile::exists(m_folder + QLatin1Char('/') + newest));
        boxes.clear();
        dlg.m_list->SelectItem(1);
        // The first answer is No, which must leave the file in place. The second OnDelete() works
        // on the same row without selecting it again, so the selection has to survive a refusal.
        boxes.queueAnswer(Vey::IDNO);
        dlg.OnDelete();
        QCOMPARE(boxes.texts().value(0),
                 QStringLiteral("Czy na pewno usunąć plik szybkiej archiwizacji:\n%1/%2 ?").arg(m_folder, middle));
        QVERIFY(QFile::exists(m_folder + QLatin1Char('/') + middle));
        boxes.queueAnswer(Vey::IDYES);
        dlg.OnDelete();
        QVERIFY(!QFile::exists(m_folder + QLatin1Char('/') + middle));
        QCOMPARE(dlg.m_list->GetItemCount(), 2);
    }

    // The newest archive not marked as unchecked stays while every newer one is marked: it may be the last
    // one known to restore. An unchecked one, or one with a checked archive newer than it, may go.
    void lastCheckedArchiveStays()
    {
        const QString newest = MakeQuickArchive(m_folder, SourceBytes(3000, 1), 1);
        const QString middle = MakeQuickArchive(m_folder, SourceBytes(4000, 2), 30);
        const QString oldest = MakeQuickArchive(m_folder, SourceBytes(1000, 3), 90);
        QVERIFY(WriteBytes(CArchiveDatabase::UncheckedMarkPath(m_folder + QLatin1Char('/') + newest), "niesprawdzona"));
        TestMessageBoxes boxes;
        CQuickArchiveFilesDlg dlg(m_settings);
        QCOMPARE(dlg.m_list->GetItemCount(), 3);
        // Row 0 is marked as unchecked, which makes row 1 the newest archive without a mark.
        dlg.m_list->SelectItem(1);
        dlg.OnDelete();
        // The whole list of texts is compared: the refusal is the only box, with no question asked
        // before it.
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Nie można usunąć najnowszej sprawdzonej kopii zapasowej: nowsze kopie nie zostały sprawdzone!")});
        QVERIFY(QFile::exists(m_folder + QLatin1Char('/') + middle));
        // The oldest has a checked archive newer than it.
        boxes.clear();
        boxes.queueAnswer(Vey::IDYES);
        dlg.m_list->SelectItem(2);
        dlg.OnDelete();
        QVERIFY(!QFile::exists(m_folder + QLatin1Char('/') + oldest));
        // Once the middle one is marked too, no archive is known to restore: it may go.
        QVERIFY(WriteBytes(CArchiveDatabase::UncheckedMarkPath(m_folder + QLatin1Char('/') + middle), "niesprawdzona"));
        // The mark was written while the dialog was open, and the dialog has to take it into
        // account without being opened again. The middle archive is still in row 1, as only the
        // row below it went.
        boxes.clear();
        boxes.queueAnswer(Vey::IDYES);
        dlg.m_list->SelectItem(1);
        dlg.OnDelete();
        QVERIFY(!QFile::exists(m_folder + QLatin1Char('/') + middle));
    }

    // What the user is told of an archive whose restore could not be checked: the reason in the server's words,
    // without the driver's state and code lines, its label and its closing words and dashes.
    void uncheckedTextWithoutDriverLines()
    {
        // Of this text only the part from "ERROR:" to the semicolon after "role" is to be left.
        // The second line of the message goes as well, although it follows a bare line feed and
        // not a full line end.
        const QString raw = QStringLiteral("Stan: 42501\r\nKod: 1\r\nKomunikat: ERROR: permission denied to create role;\n"
                                           "Error while executing the query\r\n------------------\r\n");
        QCOMPARE(CArchiveDatabase::UncheckedRestoreText(raw),
                 QStringLiteral("Archiwum zostało zapisane, ale nie sprawdzono, czy program je odtworzy, więc starsze archiwa "
                                "pozostają (nie zostaną usunięte, dopóki nie powstanie archiwum, które program odtworzy): "
                                "ERROR: permission denied to create role;"));
    }

    // An archive deleted in the dialog takes its mark (not checked) with it: no mark is left behind.
    void deletionTakesItsMark()
    {
        const QString newest = MakeQuickArchive(m_folder, SourceBytes(3000, 1), 1);
        const QString older = MakeQuickArchive(m_folder, SourceBytes(4000, 2), 30);
        // Worked out before the deletion, so that the mark can still be looked for once its
        // archive is gone.
        const QString mark = CArchiveDatabase::UncheckedMarkPath(m_folder + QLatin1Char('/') + older);
        QVERIFY(WriteBytes(mark, "niesprawdzona"));
        TestMessageBoxes boxes;
        CQuickArchiveFilesDlg dlg(m_settings);
        QCOMPARE(dlg.m_list->GetItemText(1, 4), older);
        boxes.queueAnswer(Vey::IDYES);
        dlg.m_list->SelectItem(1);
        dlg.OnDelete();
        QVERIFY(!QFile::exists(m_folder + QLatin1Char('/') + older));
        QVERIFY(!QFile::exists(mark));
        QCOMPARE(QDir(m_folder).entryList(QDir::Files), QStringList{newest});
    }

    // The folder holds the archives of two libraries, and a damaged one: an archive goes only while a newer
    // archive of its own library, not marked as unchecked and whole (its checksum the name's), stands in
    // for it. Another library's newer archive, or a damaged one, never does.
    void lastGoodArchiveOfItsLibraryStays()
    {
        // The file names all begin with "vey227" and don't tell the libraries apart; the library's
        // name is inside the archive's bytes. Rows by age: 0 the other library, 1 the damaged one,
        // 2 the good one.
        const QString otherNewest = MakeQuickArchive(m_folder, LibraryZipBytes(QStringLiteral("biblioteka_b"), SourceBytes(2000, 1)), 1);
        const QString damaged = MakeQuickArchive(m_folder, LibraryZipBytes(QStringLiteral("biblioteka_a"), SourceBytes(2000, 2)), 10);
        const QString good = MakeQuickArchive(m_folder, LibraryZipBytes(QStringLiteral("biblioteka_a"), SourceBytes(2000, 3)), 60);
        QVERIFY(!otherNewest.isEmpty() && !damaged.isEmpty() && !good.isEmpty());
        {
            // Writing to the file renews its time, which would move it up the list, so it is set
            // back to 600 seconds, the 10 minutes it was made with. The block closes the file
            // before the dialog reads it.
            QVERIFY(DamageSector(m_folder + QLatin1Char('/') + damaged, 0, 200));
            QFile f(m_folder + QLatin1Char('/') + damaged);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-600), QFileDevice::FileModificationTime));
        }
        TestMessageBoxes boxes;
        CQuickArchiveFilesDlg dlg(m_settings);
        QCOMPARE(dlg.m_list->GetItemCount(), 3);
        QCOMPARE(dlg.m_list->GetItemText(2, 4), good);
        const QString refused = QStringLiteral("Nie można usunąć ostatniej sprawdzonej kopii zapasowej bazy 'biblioteka_a': nie ma nowszej "
                                               "kopii tej bazy, która byłaby sprawdzona i miała sumę kontrolną zgodną z nazwą!");
        // A Yes is waiting although no question is expected: if the dialog asked instead of
        // refusing, the archive would be deleted and the checks below would fail.
        boxes.queueAnswer(Vey::IDYES);
        dlg.m_list->SelectItem(2);
        dlg.OnDelete();
        QCOMPARE(boxes.texts(), QStringList{refused});
        QVERIFY(QFile::exists(m_folder + QLatin1Char('/') + good));
        // The damaged one itself may go (it restores nothing); a whole newer archive of the library lets the
        // older one go.
        boxes.clear();
        boxes.queueAnswer(Vey::IDYES);
        dlg.m_list->SelectItem(1);
        dlg.OnDelete();
        QVERIFY(!QFile::exists(m_folder + QLatin1Char('/') + damaged));
        // At 5 minutes it is newer than the good archive (60) but older than the other library's
        // (1), so the good one is in row 2 again. A second dialog is opened to list it.
        const QString newer = MakeQuickArchive(m_folder, LibraryZipBytes(QStringLiteral("biblioteka_a"), SourceBytes(2000, 4)), 5);
        CQuickArchiveFilesDlg again(m_settings);
        QCOMPARE(again.m_list->GetItemText(2, 4), good);
        boxes.clear();
        boxes.queueAnswer(Vey::IDYES);
        again.m_list->SelectItem(2);
        again.OnDelete();
        QVERIFY(!QFile::exists(m_folder + QLatin1Char('/') + good));
        QVERIFY(QFile::exists(m_folder + QLatin1Char('/') + newer));
    }

    // The copy runs in a worker thread while the progress bar belongs to the main one, so the sink
    // has to pass its steps across threads.
    void progressFromAWorker()
    {
        QProgressBar bar;
        CProgressBarSink sink(&bar);
        QTemporaryDir dir;
        // Five full blocks of 32768 bytes and a rest of 10 make 6 steps, the maximum and the final
        // value expected of the bar.
        QVERIFY(WriteBytes(dir.filePath("in.zip"), SourceBytes(5 * 32768 + 10)));
        QThread* worker = QThread::create([&] {
            CVolumeArchive archive;
            quint32 crc = 0;
            archive.MaskCopy(dir.filePath("in.zip"), QStringLiteral(".out"), crc, &sink);
        });
        worker->start();
        // The main thread handles no events while it waits here. A sink that waited for the bar to
        // be updated would hold the worker up until the 10 seconds ran out.
        QVERIFY(worker->wait(10000));
        delete worker;
        // Updates posted to the main thread are carried out only now; without this call the bar
        // would not have them yet.
        QCoreApplication::processEvents();
        QCOMPARE(bar.maximum(), 6);
        QCOMPARE(bar.value(), 6);
    }

    // Goes through the results of ChooseFolder: 0 when nothing changes, -1 when the folder is
    // refused, 1 when it is taken and -100 when no settings are given.
    void chooseFolder()
    {
        QTemporaryDir other;
        QVERIFY(QDir().mkpath(other.filePath("readonly")));
        QVERIFY(QFile::setPermissions(other.filePath("readonly"),
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        MakeQuickArchive(other.path(), SourceBytes(100), 1);
        QString answer;
        // The picker is static and so shared by all dialogs. It is put back at the end because the
        // replacement refers to local variables of this test.
        auto previous = CQuickArchiveFilesDlg::s_folderPicker;
        QString title;
        // The answer is captured by reference, so each assignment below decides what the next call
        // "picks".
        CQuickArchiveFilesDlg::s_folderPicker = [&](QWidget*, const QString& t, const QString&) {
            title = t;
            return answer;
        };
        TestMessageBoxes boxes;
        CQuickArchiveFilesDlg dlg(m_settings);
        const QString current = m_settings.GetFastPath();

        answer = QString(); // cancelled
        QCOMPARE(CQuickArchiveFilesDlg::ChooseFolder(&dlg, current, &m_settings, &dlg), 0);
        QCOMPARE(title, QStringLiteral("Wybierz katalog dla szybkiej archiwizacji programu VEY Lumetra"));
        // This path has no closing slash and the current one has, yet they must count as the same
        // folder.
        answer = m_folder; // the same folder
        QCOMPARE(CQuickArchiveFilesDlg::ChooseFolder(&dlg, current, &m_settings, &dlg), 0);
        answer = other.filePath("readonly");
        QCOMPARE(CQuickArchiveFilesDlg::ChooseFolder(&dlg, current, &m_settings, &dlg), -1);
        QVERIFY(boxes.anyContains(QStringLiteral("Folder szybkiej archiwizacji musi mieć pełne prawa dostępu!")));
        // A refused folder must leave the stored path as it was.
        QCOMPARE(m_settings.GetFastPath(), current);
        answer = other.filePath("missing");
        QCOMPARE(CQuickArchiveFilesDlg::ChooseFolder(&dlg, current, &m_settings, &dlg), -1);
        answer = QStringLiteral("/etc");
        QCOMPARE(CQuickArchiveFilesDlg::ChooseFolder(&dlg, current, &m_settings, &dlg), -1);
        answer = other.path();
        QCOMPARE(CQuickArchiveFilesDlg::ChooseFolder(&dlg, current, &m_settings, &dlg), 1);
        QCOMPARE(m_settings.GetFastPath(), other.path() + QLatin1Char('/'));
        QCOMPARE(dlg.m_folderEdit->text(), other.path() + QLatin1Char('/'));
        // The empty folder's placeholder also gave a count of 1, so only m_bEmpty and the enabled
        // button show that the new folder's archive was loaded.
        QCOMPARE(dlg.m_list->GetItemCount(), 1);
        QVERIFY(!dlg.m_bEmpty);
        QVERIFY(dlg.m_testButton->isEnabled());
        QCOMPARE(CQuickArchiveFilesDlg::ChooseFolder(&dlg, current, nullptr, &dlg), -100);
        CQuickArchiveFilesDlg::s_folderPicker = previous;
        // The right to write is given back before the temporary folder is removed.
        QFile::setPermissions(other.filePath("readonly"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                              QFileDevice::ExeOwner);
        m_settings.SetFastPath(m_folder);
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc file is included because
// the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestQuickArchiveDlg)
#include "tst_quick_archive_dlg.moc"
