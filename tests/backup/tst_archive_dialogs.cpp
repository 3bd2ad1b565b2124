// The archive runs' small dialogs offscreen: the SQL error text copied whole, the reminder's countdown
// that nothing but the clock ends.
#include "backup/CArchiveReminderDlg.h"
#include "backup/CSqlErrorDlg.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

namespace {
// Counted in seconds: the test moves it by hand, so no real time has to pass.
qint64 g_now = 1000;
qint64 FakeNow() { return g_now; }
} // namespace

class TestArchiveDialogs : public QObject {
    Q_OBJECT
private slots:
    void sqlErrorCopied()
    {
        CSqlErrorDlg dlg;
        const QString text = QStringLiteral("ERROR: relation \"param\" does not exist\nStan: 42P01");
        dlg.SetErrorText(text);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Błąd"));
        QVERIFY(dlg.m_edit->isReadOnly());
        // Emptied first, so that text left by something else cannot pass for the copy.
        QGuiApplication::clipboard()->clear();
        dlg.m_copyButton->click();
        // QTextCursor gives line breaks as U+2029, so they are turned back into '\n' before
        // comparing.
        QCOMPARE(dlg.m_edit->textCursor().selectedText().replace(QChar(0x2029), QLatin1Char('\n')), text);
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
    }

    void reminderCountsDown()
    {
        g_now = 1000;
        CArchiveReminderDlg dlg;
        dlg.m_now = FakeNow;
        // Start and clock must come from the same source, as the text depends on their difference:
        // 1003 - 1000 leaves 7 of 10.
        dlg.m_start = g_now;
        QCOMPARE(dlg.m_countdown->text(), QStringLiteral("Program uruchomi się za 10 s."));
        dlg.show();
        // Escape, Return and close() would each normally end a QDialog; here it must stay visible.
        QTest::keyClick(&dlg, Qt::Key_Escape);
        QTest::keyClick(&dlg, Qt::Key_Return);
        dlg.close();
        QVERIFY(dlg.isVisible());
        g_now += 3;
        dlg.OnTimer();
        QCOMPARE(dlg.m_countdown->text(), QStringLiteral("Program uruchomi się za 7 s."));
        QVERIFY(dlg.isVisible());
        // 3 + 7 makes the full ten seconds, so this tick accepts the dialog.
        g_now += 7;
        dlg.OnTimer();
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }

    void reminderEndsByItself()
    {
        CArchiveReminderDlg dlg;
        QElapsedTimer timer;
        timer.start();
        dlg.m_start -= 9; // the last second of the ten
        QCOMPARE(dlg.exec(), int(QDialog::Accepted));
        // Well under the full ten seconds, so the shifted start must have counted, with slack for
        // a slow machine.
        QVERIFY(timer.elapsed() < 5000);
    }
};

QTEST_MAIN(TestArchiveDialogs)
#include "tst_archive_dialogs.moc"
