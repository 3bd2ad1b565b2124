// The formal and subject headings windows, the heading replace dialog, the picker and the subject
// heading dialog on a real database, answered through the message-box seam.

#include "db/AppContext.h"
#include "authority/AuthorityWindows.h"
#include "authority/CHaslaForms.h"
#include "authority/CHeadingPickerDlg.h"
#include "authority/CHeadingReplaceDlg.h"
#include "authority/CSeeAlsoDlg.h"
#include "authority/CSubjectHeadingDlg.h"
#include "ui/CVEYEdit.h"
#include "ui/CVEYGrid.h"
#include "ui/ProgramUi.h"
#include "AuthorityTestCase.h"
#include "tests/support/TestDb.h"
#include "tests/support/LockWait.h"
#include "tests/support/TestMessageBoxes.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QListWidget>
#include <QTabWidget>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

// Exercises the dictionary windows and dialogs by calling their handlers directly and then
// comparing the message texts and the rows left in the database. Each test builds on the rows,
// user rights and globals that Prepare sets up, and refers to those rows by their fixed ids. The
// window handlers act on the current grid row, so Find comes before them, and answers are queued
// before the call that asks, because that call returns only once its questions are answered. Two
// tests also hold a lock on the subject table to see what happens when a read fails.
class TestHeadingWindows : public AuthorityTestCase {
    Q_OBJECT
private:
    // Formal: group 5 (5 main, 6 and 7 other forms, none used), 9 used, 40 "100%_Procent", 41 "100 Sto".
    // Subject: 20 (used, reference to "Psy"), 21 "Psy", 22 rejected form of 20.
    void AddFixture()
    {
        // The ids are fixed because the tests name them, and both sequences are then moved to 100
        // so that rows saved by the dialogs cannot collide with them. The use of headings 9 and 20
        // is stored twice, in the text of the OPIS record (100 a9, 650 a20) and in the WYST
        // tables; keep the two in step when changing either. The doubled backslashes let
        // PostgreSQL's E'' strings turn them into real line ends.
        QVERIFY(m_db->exec(
            "INSERT INTO HASLA_OS (HOS_ID, HOS_NUM_GR, HOS_KATAL, HOS_DODAT, HOS_TEKST, HOS_TYP_DOK, HOS_ICON) VALUES "
            "(5, 5, 'F', '', 'Nowak, Jan', '100000000', 2), (6, 5, 'F', '', 'Nowak, J.', '100000000', 0), "
            "(7, 5, 'F', '', 'Nowak, Janek', '100000000', 0), (9, 9, 'T', '', 'Zieliński, Piotr', '100000001', 3), "
            "(40, 40, 'F', '', '100%_Procent', '100000000', 2), (41, 41, 'F', '', '100 Sto', '100000000', 2);"
            "SELECT setval(pg_get_serial_sequence('hasla_os', 'hos_id'), 100);"
            "INSERT INTO SLOWA_KL (SKL_ID, SKL_WLASC, SKL_KATAL, SKL_TEKST, SKL_DANE, SKL_TYP_DOK, SKL_ODSYLACZ, SKL_ICON) VALUES "
            "(20, 20, 'T', 'Koty', E'001  avey2000\\r\\n150  aKoty\\r\\n550  aPsy\\r\\n', '100000010', 1, 3), "
            "(21, 21, 'F', 'Psy', E'001  avey2000\\r\\n150  aPsy\\r\\n', '100000000', 0, 0), "
            "(22, 20, 'T', 'Kot', NULL, '100000010', 0, 4);"
            "SELECT setval(pg_get_serial_sequence('slowa_kl', 'skl_id'), 100);"
            "INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_DANE) VALUES (1, 10, E'001  avey2000\\r\\n100  a9\\r\\n650  a20\\r\\n');"
            "INSERT INTO WYST_HOS (WST_HOS_ID, WST_OPIS_ID, WST_HOS_NUM_GR) VALUES (9, 1, 9);"
            "INSERT INTO WYST_SKL (WST_SKL_ID, WST_OPIS_ID) VALUES (20, 1)"));
    }
    // Makes the row with the given id current and reports whether it was there. The id column
    // depends on the grid: 1 in both windows and the formal picker, 2 in the subject picker. On a
    // miss the current row stays as it was and the ids seen are logged.
    static bool Find(CVEYGrid* grid, int idColumn, int id)
    {
        QStringList seen;
        for (int r = 0; r < grid->GetRowCount(); ++r) {
            seen << QString::number(grid->GetCellInt(idColumn, r));
            if (grid->GetCellInt(idColumn, r) == id) {
                grid->SetCurRow(r);
                return true;
            }
        }
        qWarning() << "row" << id << "not among" << seen;
        return false;
    }

    void Prepare() override
    {
        AddFixture();
        SetHeadingUserRights(false, false);
        // These globals outlive the dialogs, so a value left by one test would otherwise decide
        // how the next one starts.
        g_bDeleteOldHeading = false;
        g_bHeadingReplaced = false;
    }

private slots:
    void formalDelete()
    {
        TestMessageBoxes boxes;
        CHaslaOsForm form(nullptr, Conn());
        form.show();
        QCOMPARE(form.windowTitle(), QString("Słownik haseł formalnych"));
        QVERIFY(form.m_replace->isEnabled());
        // Another form is refused whatever its use.
        QVERIFY(Find(form.m_grid, 1, 6));
        form.OnDelete();
        QCOMPARE(boxes.texts().last(), QString("Innej formy hasła nie można usunąć w ten sposób"));
        // The Delete key never deletes.
        QTest::keyClick(form.m_grid, Qt::Key_Delete);
        // Six is the whole formal fixture (5, 6, 7, 9, 40, 41), so this covers the refused
        // deletion above as well as the key press.
        QCOMPARE(m_db->scalar("SELECT count(*) FROM HASLA_OS"), QString("6"));
        // A used main form.
        QVERIFY(Find(form.m_grid, 1, 9));
        form.OnDelete();
        QCOMPARE(boxes.texts().last(), QString("Hasła nie można usunąć gdyż jest użyte w opisie"));
        // A main form with two other forms: two questions, three rows gone.
        boxes.clear();
        QVERIFY(Find(form.m_grid, 1, 5));
        // One answer for each expected question. The boxes were cleared just before, so the count
        // below covers this deletion alone.
        boxes.queueAnswer(Vey::IDYES);
        boxes.queueAnswer(Vey::IDYES);
        form.OnDelete();
        QCOMPARE(boxes.count(), 2);
        QCOMPARE(m_db->scalar("SELECT count(*) FROM HASLA_OS WHERE HOS_NUM_GR = 5"), QString("0"));
        // With the multi-user mode on, only the administrator deletes.
        SetHeadingUserRights(true, false);
        form.m_grid->Seek("1");
        QVERIFY(Find(form.m_grid, 1, 41));
        form.OnDelete();
        QCOMPARE(boxes.texts().last(), QString("Tę operację może wykonać tylko administrator programu."));
        QCOMPARE(m_db->scalar("SELECT count(*) FROM HASLA_OS WHERE HOS_ID = 41"), QString("1"));
        // The application answers through the template kinds.
        bool administrator = false;
        // The callback captures the flag by reference and is asked again at each check, so
        // changing the local variable is enough to change the answer without a second install.
        InstallAuthorityViews({1, 2, 3, 4, 5, 6, [&administrator] { return administrator; }}, [](int, AuthorityViewFactory) {});
        QVERIFY(!HeadingDestructiveAllowed());
        administrator = true;
        QVERIFY(HeadingDestructiveAllowed());
    }

    void subjectWindow()
    {
        TestMessageBoxes boxes;
        CHaslaPrzedForm form(nullptr, Conn());
        form.show();
        // Row 21 has SKL_ODSYLACZ 0, which leaves the see-also button off; row 20 has 1 and turns
        // it on.
        QVERIFY(Find(form.m_grid, 1, 21));
        QVERIFY(!form.m_seeAlso->isEnabled());
        form.OnReplace();
        QCOMPARE(boxes.texts().last(), QString("Hasło nie jest użyte w żadnym opisie"));
        QVERIFY(Find(form.m_grid, 1, 20));
        QVERIFY(form.m_seeAlso->isEnabled());
        // A used preferred form is not deleted.
        form.OnDelete();
        QCOMPARE(boxes.texts().last(), QString("Hasła nie można usunąć gdyż zostało użyte w opisie."));
        // A rejected form is, after its question.
        QVERIFY(Find(form.m_grid, 1, 22));
        boxes.queueAnswer(Vey::IDYES);
        form.OnDelete();
        // The question names the preferred form, not the row being deleted: row 22 is 'Kot', and
        // its SKL_WLASC of 20 leads to 'Koty'.
        QCOMPARE(boxes.texts().last(), QString("To jest forma odrzucona hasła 'Koty'.\n\rCzy ją usunąć?"));
        QCOMPARE(m_db->scalar("SELECT count(*) FROM SLOWA_KL WHERE SKL_ID = 22"), QString("0"));
    }

    // Whether a preferred form has rejected forms cannot be read (the dictionary held by another session):
    // the form is not deleted with a question that leaves them out; were it asked, the librarian agrees
    // with the dictionary free again.
    void subjectNotDeletedWithoutItsRejectedFormsKnown()
    {
        SetHeadingUserRights(false, true);
        // Neither row is linked to a record, so the check for use cannot refuse the deletion first
        // and hide the case under test.
        QVERIFY(m_db->exec("INSERT INTO SLOWA_KL (SKL_ID, SKL_WLASC, SKL_KATAL, SKL_TEKST, SKL_TYP_DOK, SKL_ODSYLACZ, SKL_ICON) VALUES "
                           "(30, 30, 'F', 'Ptaki', '100000000', 0, 0), (31, 30, 'F', 'Ptak', '100000000', 0, 4)"));
        CHaslaPrzedForm form(nullptr, Conn());
        form.show();
        QVERIFY(Find(form.m_grid, 1, 30));
        // Waiting for a lock has to be bounded here. The holder is released only from the message
        // handler or after OnDelete returns, all on this thread, so an endless wait would never
        // finish.
        QVERIFY(LockWait::Holder::RefuseAfter(Conn()));
        auto holder = std::make_unique<LockWait::Holder>(m_db->name(), "SLOWA_KL");
        QVERIFY(holder->ok());
        QStringList texts;
        const Vey::MessageBoxHandler previous = Vey::SetMessageBoxHandler([&](const Vey::MessageBoxRequest& r) {
            texts << r.text;
            // Freeing the table before answering Yes means a wrongly asked deletion would really
            // go through, and the row check below would catch it.
            holder.reset();
            return int(Vey::IDYES);
        });
        form.OnDelete();
        // The handler refers to locals of this test and the checks below return early on failure,
        // so the previous handler goes back before any of them.
        Vey::SetMessageBoxHandler(previous);
        holder.reset();
        QCOMPARE(m_db->scalar("SELECT string_agg(SKL_ID::text, ' ' ORDER BY SKL_ID) FROM SLOWA_KL WHERE SKL_WLASC = 30"),
                 QString("30 31"));
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts.first().startsWith("Nie udało się odczytać form odrzuconych hasła."), qPrintable(texts.join('|')));
    }

    // A subject heading whose record cannot be read is not opened for modification: its empty form's OK
    // would write the typed heading over the stored record and drop its rejected forms.
    void unreadSubjectHeadingIsNotEdited()
    {
        // Read before the lock is taken, as the reference for the comparison after the dialog.
        const QString stored = m_db->scalar("SELECT SKL_DANE FROM SLOWA_KL WHERE SKL_ID = 20");
        QVERIFY(LockWait::Holder::RefuseAfter(Conn()));
        LockWait::Holder holder(m_db->name(), "SLOWA_KL");
        QVERIFY(holder.ok());
        TestMessageBoxes boxes;
        CSubjectHeadingDlg dlg(nullptr, Conn());
        dlg.m_bNew = false;
        dlg.m_nHeadingId = 20;
        bool opened = false;
        // Runs only if exec() gets as far as its event loop, that is, if the dialog opens in spite
        // of the failed read. It then plays the harmful case through: frees the table, types a
        // heading and presses OK. The final done() closes a dialog that refused the OK, so that
        // exec() cannot hang.
        QTimer::singleShot(200, &dlg, [&] {
            opened = true;
            holder.Release();
            dlg.m_heading->setText("Koty domowe");
            dlg.accept();
            if (dlg.isVisible())
                dlg.done(QDialog::Rejected);
        });
        const int result = dlg.exec();
        // When the dialog is refused the timer never ran, so the lock is still held here and has
        // to go before the table is read again.
        holder.Release();
        QCOMPARE(m_db->scalar("SELECT SKL_DANE FROM SLOWA_KL WHERE SKL_ID = 20"), stored);
        QCOMPARE(m_db->scalar("SELECT count(*) FROM SLOWA_KL WHERE SKL_WLASC = 20"), QString("2"));
        QVERIFY(!opened);
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY2(boxes.anyContains("Nie udało się odczytać hasła przedmiotowego. Hasło nie zostanie otwarte do modyfikacji."),
                 qPrintable(boxes.texts().join('|')));
    }

    void subjectDeletedAfterReplace()
    {
        // "Usuń stare hasło" on a preferred form with a rejected form: the question names the rejected forms.
        g_bDeleteOldHeading = true;
        SetHeadingUserRights(false, false);
        TestMessageBoxes boxes;
        CHaslaPrzedForm form(nullptr, Conn());
        form.show();
        QVERIFY(Find(form.m_grid, 1, 20));
        // OnReplace runs the replace dialog modally and does not return until it closes. The zero
        // timer is therefore set beforehand; it fires inside the dialog's own event loop, where
        // the dialog is the active modal widget.
        QTimer::singleShot(0, [] {
            if (auto* dlg = qobject_cast<CHeadingReplaceDlg*>(QApplication::activeModalWidget())) {
                dlg->ChooseNew("Psy", 21);
                dlg->accept();
            }
        });
        boxes.queueAnswer(Vey::IDYES);
        form.OnReplace();
        QCOMPARE(boxes.texts(), QStringList{"To hasło jest formą podstawową i posiada jeszcze formy\n odrzucone, które zostaną również "
                                            "usunięte. Czy kontynuować?"});
        // Both 20 and its rejected form 22 are gone, and only the replacement is left.
        QCOMPARE(m_db->scalar("SELECT string_agg(SKL_ID::text, ' ' ORDER BY SKL_ID) FROM SLOWA_KL"), QString("21"));
    }

    void replaceDialog()
    {
        TestMessageBoxes boxes;
        {
            CHeadingReplaceDlg dlg(nullptr, Conn());
            dlg.m_bFormal = false;
            // The kind and the old id are set before show(), since by the time it returns the
            // title and the old heading's text have been filled in from them.
            dlg.m_nOldHeadingId = 20;
            dlg.show();
            QCOMPARE(dlg.windowTitle(), QString("Zamiana haseł przedmiotowych"));
            QCOMPARE(dlg.m_strOldHeading, QString("Koty"));
            dlg.ChooseNew("Koty", 20);
            QCOMPARE(boxes.texts().last(), QString("Wybrano identyczne hasła"));
            dlg.accept();
            QCOMPARE(boxes.texts().last(), QString("Nie wybrano nowego hasła"));
            QVERIFY(!g_bHeadingReplaced);
            // Ticked in a dialog that never completed a replacement, and expected to be ticked in
            // the next one. The inner scope destroys the first dialog before the second is built.
            dlg.m_delete->setChecked(true);
        }
        CHeadingReplaceDlg dlg(nullptr, Conn());
        dlg.m_bFormal = false;
        dlg.m_nOldHeadingId = 20;
        dlg.show();
        QVERIFY(dlg.m_delete->isChecked());
        dlg.ChooseNew("Psy", 21);
        dlg.accept();
        QVERIFY(g_bHeadingReplaced);
        // A replacement has to reach both copies of the link: the WYST_SKL row and the 650 field,
        // which goes from a20 to a21. The formal heading in field 100 stays as it was.
        QCOMPARE(m_db->scalar("SELECT WST_SKL_ID FROM WYST_SKL"), QString("21"));
        QCOMPARE(m_db->scalar("SELECT OPIS_DANE FROM OPIS"), QString("001  avey2000\r\n100  a9\r\n650  a21\r\n"));
    }

    void pickerStartTextIsLiteral()
    {
        CHeadingPickerDlg dlg(nullptr, Conn());
        dlg.m_nQueryKind = 10;
        dlg.m_strStartText = "100%_";
        dlg.show();
        QCOMPARE(dlg.windowTitle(), QString("Znalezione hasła w słowniku"));
        // Taken as a LIKE pattern, "100%_" would also match "100 Sto", since % and _ stand for any
        // text and any one character. A single row shows they are matched literally.
        QCOMPARE(dlg.m_grid->GetRowCount(), 1);
        QCOMPARE(dlg.m_grid->GetCellText(0, 0), QString("100%_Procent"));
    }

    void pickerTakeOverRefusesOtherForms()
    {
        TestMessageBoxes boxes;
        CHeadingPickerDlg dlg(nullptr, Conn());
        dlg.m_nQueryKind = 11;
        dlg.show();
        for (int r = 0; r < dlg.m_grid->GetRowCount(); ++r)
            QVERIFY(dlg.m_grid->GetCellInt(1, r) != 6 && dlg.m_grid->GetCellInt(1, r) != 7);
        QVERIFY(Find(dlg.m_grid, 1, 5));
        // Heading 5 is listed as a main form, but 6 and 7 share its group, so it is refused and
        // the dialog stays open for another choice.
        dlg.accept();
        QCOMPARE(boxes.texts().last(), QString("Hasła nie można przejąć, gdyż posiada inne formy"));
        QVERIFY(dlg.isVisible());
    }

    void pickerRejectedFormGoesToPreferred()
    {
        TestMessageBoxes boxes;
        CHeadingPickerDlg dlg(nullptr, Conn());
        dlg.m_nQueryKind = 20;
        dlg.show();
        QVERIFY(Find(dlg.m_grid, 2, 22));
        // Called directly so that the button states do not depend on whether SetCurRow reports the
        // move.
        dlg.OnRowChanged();
        QVERIFY(!dlg.m_ok->isEnabled());
        QVERIFY(dlg.m_go->isEnabled());
        dlg.OnGoToPreferred();
        // Row 22 has SKL_WLASC 20, so the jump lands on row 20, which can be accepted.
        QCOMPARE(dlg.m_grid->GetCellInt(2, dlg.m_grid->GetCurRow()), 20);
        QVERIFY(dlg.m_ok->isEnabled());
        QVERIFY(dlg.m_seeAlso->isEnabled());
        dlg.accept();
        QCOMPARE(dlg.GetHeadingText(), QString("Koty"));
        QCOMPARE(dlg.m_nChosenId, 20);
    }

    void seeAlsoListsReferencesSorted()
    {
        CSeeAlsoDlg dlg;
        // The references are given out of order to show the sorting. In the second one a bare \r
        // followed by x starts a further part, shown after " - ", while \r\n ends the field. The
        // 150 field is the heading itself and is not listed.
        dlg.SetHeading("001  avey2000\r\n150  aKoty\r\n550  aZwierzęta\r\n550  aPsy\rxRasy\r\n", "Koty");
        dlg.show();
        QCOMPARE(dlg.m_list->count(), 2);
        QCOMPARE(dlg.m_list->item(0)->text(), QString("Psy - Rasy"));
        QCOMPARE(dlg.m_list->item(1)->text(), QString("Zwierzęta"));
        // Nothing was selected by hand, so accepting takes the first entry of the sorted list.
        dlg.accept();
        QCOMPARE(dlg.GetChosenHeading(), QString("Psy - Rasy"));
        CSeeAlsoDlg none;
        none.SetHeading("001  avey2000\r\n150  aPsy\r\n", "Psy");
        none.show();
        QVERIFY(!none.m_go->isEnabled());
    }

    void subjectDialogSavesRecord()
    {
        TestMessageBoxes boxes;
        CSubjectHeadingDlg dlg(nullptr, Conn());
        dlg.m_bNew = true;
        dlg.show();
        dlg.accept();
        QCOMPARE(boxes.texts().last(), QString("Brak formy podstawowej."));
        dlg.m_heading->setText("A - B");
        dlg.m_ukd->setText("94");
        dlg.AddReference("Psy");
        // The repeated reference is refused with a message and the tab count stays at 1.
        dlg.AddReference("Psy");
        QCOMPARE(boxes.texts().last(), QString("Hasło znajduje się już na liście"));
        QCOMPARE(dlg.m_tabs->tabText(1), QString("Odsyłacze ( 1 )"));
        dlg.accept();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // The three columns are joined into one string, so the closing "12" is SKL_ODSYLACZ 1
        // followed by SKL_ICON 2. The fields come out in tag order, 080 before 150, although the
        // heading was entered first.
        QCOMPARE(m_db->scalar("SELECT SKL_DANE || SKL_ODSYLACZ || SKL_ICON FROM SLOWA_KL WHERE SKL_TEKST = 'A - B'"),
                 QString("001  avey2000\r\n080  a94\r\n150  aA - B\r\n550  aPsy\r\n12"));
        // Modifying it loads the record back.
        const int id = m_db->scalar("SELECT SKL_ID FROM SLOWA_KL WHERE SKL_TEKST = 'A - B'").toInt();
        // A second dialog starts empty, so what it shows can only have come from the stored
        // record.
        CSubjectHeadingDlg again(nullptr, Conn());
        again.m_bNew = false;
        again.m_nHeadingId = id;
        again.show();
        QCOMPARE(again.m_heading->text(), QString("A - B"));
        QCOMPARE(again.m_ukd->text(), QString("94"));
        QCOMPARE(again.m_tabs->tabText(1), QString("Odsyłacze ( 1 )"));
    }

    // A heading written as markup naming a local picture is shown as the text it is: no picture is read.
    void seeAlsoShowsTheHeadingAsText()
    {
        ProgramUi::Prepare();
        QTemporaryDir dir;
        QImage picture(300, 300, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(dir.filePath("obraz.png")));
        const QString heading = "<img src=\"" + dir.filePath("obraz.png") + "\">";
        CSeeAlsoDlg dlg;
        dlg.SetHeading(QString(), heading);
        dlg.show();
        // Finding the label proves nothing about how it is drawn, because text() returns the
        // source string for plain and rich text alike. The height decides: the picture is 300
        // pixels high, so a label that rendered it could not stay under 100.
        QLabel* label = nullptr;
        for (QLabel* l : dlg.findChildren<QLabel*>())
            if (l->text().contains(heading))
                label = l;
        QVERIFY(label);
        QVERIFY(label->sizeHint().height() < 100);
    }
};

// The macro creates the QApplication that widgets need before any test runs. The moc include below
// is required because the Q_OBJECT class is declared in a source file rather than a header.
QTEST_MAIN(TestHeadingWindows)
#include "tst_heading_windows.moc"
