// The series dictionary window and its dialogs offscreen on a real database: add, rename, delete of a
// used and an unused title, and a replacement chosen through the replace dialog, also when it fails.

#include "db/AppContext.h"
#include "authority/CSerieForm.h"
#include "authority/CSeriesDialogs.h"
#include "ui/CVEYEdit.h"
#include "ui/CVEYGrid.h"
#include "AuthorityTestCase.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestMessageBoxes.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

// Drives the series form and its two dialogs by key presses and direct calls of their handlers,
// then compares the table (Titles) with the row the grid stands on (Current). A modal dialog
// blocks its caller, so every reply is arranged beforehand: AnswerTitle and AnswerReplace set a
// timer that fills in and accepts the dialog once it is open, and TestMessageBoxes gets the
// answers to questions in advance and keeps the texts shown. The steps in a slot build on each
// other, as the handlers act on the grid's current row.
class TestSeriesWindow : public AuthorityTestCase {
    Q_OBJECT
private:
    // string_agg over no rows gives null; COALESCE turns it into the empty string expected once
    // the last title is deleted.
    QString Titles() { return m_db->scalar("SELECT COALESCE(string_agg(SER_ID || ':' || SER_DODAT || SER_TEKST, ' ' ORDER BY SER_ID), '') FROM SERIA"); }
    QString Current(CSerieForm& f) { return f.m_grid->GetCellText(0, f.m_grid->GetCurRow()); }
    // Series 5 "Nowa seria" and 12 "Stara seria"; description 1 uses 12.
    void AddFixture()
    {
        // The sequence is set to 100, so the first title added gets 101. The record text is an E
        // literal: the server turns its escapes into real line ends.
        QVERIFY(m_db->exec("INSERT INTO SERIA (SER_ID, SER_DODAT, SER_TEKST, SER_TYP_DOK, SER_ICON) VALUES "
                           "(5, '', 'Nowa seria', '100000000', 0), (12, '', 'Stara seria', '100000001', 1);"
                           "SELECT setval(pg_get_serial_sequence('seria', 'ser_id'), 100);"
                           "INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_DANE) VALUES (1, 10, E'001  avey2000\\r\\n440  a12\\rv3\\r\\n');"
                           "INSERT INTO WYST_SER (WST_SER_ID, WST_OPIS_ID) VALUES (12, 1);"));
    }
    static void AnswerTitle(const QString& text)
    {
        // The timer fires in the dialog's own event loop, so this must be called before the action
        // that opens the dialog. The text is captured by value because this function has returned
        // by then.
        QTimer::singleShot(0, [text] {
            auto* dlg = qobject_cast<CSeriesTitleDlg*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            dlg->m_edit->setText(text);
            dlg->accept();
        });
    }
    // Fills in the choice directly, number and title together, without the list of series.
    // Accepting brings up the confirmation, so its answer must be queued before the dialog opens.
    static void AnswerReplace(int id, const QString& title)
    {
        QTimer::singleShot(0, [id, title] {
            auto* dlg = qobject_cast<CSeriesReplaceDlg*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            dlg->m_nNewSeriesId = id;
            dlg->m_newEdit->setText(title);
            dlg->accept();
        });
    }

private slots:
    void addRenameDelete()
    {
        TestMessageBoxes boxes;
        AddFixture();
        CSerieForm form(nullptr, Conn());
        form.show();
        QCOMPARE(form.windowTitle(), QString("Słownik tytułów serii"));
        QVERIFY(form.m_replace->isEnabled());
        AnswerTitle("  (Poeci) ");
        QTest::keyClick(form.m_grid, Qt::Key_Insert);
        QCOMPARE(Titles(), QString("5:Nowa seria 12:Stara seria 101:(Poeci)"));
        // The grid has moved to the new title, which is why the renames below apply to it without
        // a search.
        QCOMPARE(Current(form), QString("(Poeci)"));
        // Renaming to another title's text is refused; letter case only changes nothing.
        AnswerTitle("stara SERIA");
        QTest::keyClick(form.m_grid, Qt::Key_Return);
        QCOMPARE(boxes.texts(), QStringList{"Taki tytuł serii już istnieje!"});
        AnswerTitle("(POECI)");
        form.OnModify();
        // Still only the refusal from before: a change of letter case passes without a message.
        QCOMPARE(boxes.count(), 1);
        AnswerTitle("Poeci polscy");
        form.OnModify();
        QCOMPARE(Titles(), QString("5:Nowa seria 12:Stara seria 101:Poeci polscy"));
        QCOMPARE(Current(form), QString("Poeci polscy"));
        // A used title cannot be deleted, whatever its cached mark says.
        QVERIFY(m_db->exec("UPDATE SERIA SET SER_ICON = 0"));
        boxes.clear();
        form.m_grid->Seek("Stara");
        QCOMPARE(Current(form), QString("Stara seria"));
        QTest::keyClick(form.m_grid, Qt::Key_Delete);
        // The refusal is the only box, so the links are checked before the user is asked to
        // confirm.
        QCOMPARE(boxes.texts(), QStringList{"Tytuł serii nie można usunąć gdyż został użyty w opisie."});
        // An unused one after the question.
        boxes.clear();
        form.m_grid->Seek("Poeci");
        boxes.queueAnswer(Vey::IDNO);
        form.OnDelete();
        QCOMPARE(boxes.texts(), QStringList{"Czy na pewno chcesz usunąć serię:\r\n'Poeci polscy'"});
        // The first answer was no and left the title in place, so the same row can be deleted now.
        boxes.queueAnswer(Vey::IDYES);
        form.OnDelete();
        QCOMPARE(Titles(), QString("5:Nowa seria 12:Stara seria"));
        QCOMPARE(Current(form), QString("Stara seria"));
        // Deleting the only title left empties the grid.
        QVERIFY(m_db->exec("DELETE FROM WYST_SER; DELETE FROM SERIA WHERE SER_ID = 5"));
        // Series 5 went by SQL, behind the form, so the grid is searched anew; title 12 is left,
        // and its link had to go too, or the delete would be refused.
        form.m_grid->Seek("");
        boxes.queueAnswer(Vey::IDYES);
        form.OnDelete();
        QCOMPARE(Titles(), QString());
        QCOMPARE(form.m_grid->GetRowCount(), 0);
        QVERIFY(!form.m_replace->isEnabled());
    }

    void titleDialogRefusesEmpty()
    {
        TestMessageBoxes boxes;
        CSeriesTitleDlg dlg;
        dlg.show();
        for (const QString& blank : {QString(), QString("   ")}) {
            boxes.clear();
            dlg.m_edit->setText(blank);
            dlg.accept();
            QCOMPARE(boxes.texts(), QStringList{"Tytuł serii nie powinien być pusty!"});
            // Still visible: a refused accept does not close the dialog.
            QVERIFY(dlg.isVisible());
        }
        dlg.m_edit->setText(" Poeci ");
        dlg.accept();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }

    void replaceDialogChecks()
    {
        TestMessageBoxes boxes;
        CSeriesReplaceDlg dlg(nullptr, Conn());
        dlg.m_strOldTitle = "Stara seria";
        dlg.show();
        QCOMPARE(dlg.m_oldEdit->text(), QString("Stara seria"));
        dlg.accept();
        QCOMPARE(boxes.texts().last(), QString("Proszę o wybranie nowego tytułu serii!"));
        // Only the old title's text was given to the dialog, so choosing the same series is
        // recognised by its title.
        dlg.m_nNewSeriesId = 12;
        dlg.m_newEdit->setText("Stara seria");
        dlg.accept();
        QCOMPARE(boxes.texts().last(), QString("Proszę o wybranie innego tytułu serii!"));
        dlg.m_nNewSeriesId = 5;
        dlg.m_newEdit->setText("Nowa seria");
        boxes.queueAnswer(Vey::IDNO);
        dlg.accept();
        QCOMPARE(boxes.texts().last(), QString("Czy na pewno chcesz zamienić serię:\r\n'Stara seria'\r\nna serię:\r\n'Nowa seria'"));
        QVERIFY(dlg.isVisible());
        // The refused confirmation kept the chosen series, so accepting again needs only the other
        // answer.
        boxes.queueAnswer(Vey::IDYES);
        dlg.accept();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.m_strNewTitle, QString("Nowa seria"));
    }

    void replaceFromTheWindow()
    {
        TestMessageBoxes boxes;
        AddFixture();
        CSerieForm form(nullptr, Conn());
        form.show();
        form.m_grid->Seek("Stara");
        // The record text cannot be written: nothing changes.
        RefuseTextUpdates("TRUE");
        boxes.queueAnswer(Vey::IDYES);
        AnswerReplace(5, "Nowa seria");
        form.OnReplace();
        // The confirmation came first, so the error is the last box.
        QCOMPARE(boxes.texts().last(), QString("Błąd aktualizacji serii w opisach!\rSkontaktuj się z serwisem oprogramowania."));
        QCOMPARE(Titles(), QString("5:Nowa seria 12:Stara seria"));
        QCOMPARE(m_db->scalar("SELECT WST_SER_ID FROM WYST_SER"), QString("12"));
        // Without the trigger the same replacement goes through; it needs its own queued answer,
        // as the first one is used up.
        QVERIFY(m_db->exec("DROP TRIGGER refuse ON OPIS"));
        boxes.queueAnswer(Vey::IDYES);
        AnswerReplace(5, "Nowa seria");
        form.OnReplace();
        QCOMPARE(Titles(), QString("5:Nowa seria"));
        QCOMPARE(m_db->scalar("SELECT WST_SER_ID FROM WYST_SER"), QString("5"));
        QCOMPARE(m_db->scalar("SELECT OPIS_DANE FROM OPIS"), QString("001  avey2000\r\n440  a5\rv3\r\n"));
        // The row of series 12 is gone, and the grid stands on the title that took its place.
        QCOMPARE(Current(form), QString("Nowa seria"));
    }
};

// Widgets need a QApplication, which this main creates.
QTEST_MAIN(TestSeriesWindow)
#include "tst_series_window.moc"
