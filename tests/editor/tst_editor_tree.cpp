// The description editor offscreen on a real database: the page tree of every document type and level
// with its caption and page switching, the keys of the pages (Esc, Ctrl+Up and Ctrl+Down, Enter), a
// failed save that keeps the editor open and changes nothing, and new descriptions from the description
// bank and from an imported record.

#include "EditorTestCase.h"
#include "authority/CHeadingList.h"
#include "editor/CDescriptionEditorDlg.h"
#include "editor/CSeriesSubDlg.h"
#include "editor/CTitleSubDlg.h"
#include "editor/CVolumeSubDlg.h"
#include "tests/support/TestMessageBoxes.h"
#include "ui/CVEYEdit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTreeWidget>

// Drives the description editor dialog on the inherited test connection, through its own handlers
// and simulated keys, and compares page order, focus, messages and stored text with expected
// values. The tests put a TestMessageBoxes on the stack before the dialog: it records the
// questions asked and hands out queued answers, so an answer must be queued before the call that
// asks. A dialog is first given its description by one of the Start calls and then shown, since
// the pages depend on the document type. Tests that do not save end by queuing a yes and calling
// reject(). The saving tests read the record back from the database and not from the pages.
class TestEditorTree : public EditorTestCase {
    Q_OBJECT
private:
    // The tree as "caption" for top-level pages and "node/caption" for pages under a node.
    static QStringList Tree(const CDescriptionEditorDlg& dlg)
    {
        // The entries are taken in page order, so comparing the list checks the order of the pages
        // as well as their nesting.
        QStringList out;
        for (int i = 0; i < dlg.PageCount(); ++i) {
            const EditorPageEntry& e = dlg.PageEntry(i);
            // Index 0 is a valid parent, so "no parent" has to be -1 and the test below is >= 0.
            // For example, the series page under the volume node comes out as "Opis tomu/Strefa
            // serii", while the top-level one stays "Strefa serii".
            const int parent = e.parent ? dlg.IndexOf(e.parent) : -1;
            out << (parent >= 0 ? dlg.PageEntry(parent).caption + "/" : QString()) + e.caption;
        }
        return out;
    }
    // Turns to a page through the editor's own request handler. A failed check here leaves only
    // this helper: the test is marked as failed, but its caller runs on.
    static void Show(CDescriptionEditorDlg& dlg, COpisSubDlg* page)
    {
        const int index = dlg.IndexOf(page);
        QVERIFY(index >= 0);
        dlg.OnShowPageRequest(index);
        QCOMPARE(dlg.CurrentIndex(), index);
    }

private slots:
    // The rows pair the two numbers given to StartNew with the caption and the tree they must
    // give. The last two rows are the failing inputs: a known kind with level 5, and the kind 9.
    void pageTreeOfEveryType_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("tree");
        // These three pages close the tree of the rows that append them. The card catalogue rows
        // write out their own lists, because they have no "Egzemplarze" page and put "Adnotacja i
        // sygnatura" before the card.
        const QStringList common{"Hasła przedmiotowe", "Karta katalogowa", "Egzemplarze"};
        QTest::newRow("book, one level")
            << 1 << 1 << "Tworzenie nowego opisu - książka jednotomowa lub wielotomowa na jednym poziomie"
            << QStringList{"Strefa tytułu i ozn. odp.", "Opis tomu", "Pozycje współwydane", "Strefa wydania i opis fizyczny",
                           "Pozostałe strefy", "Strefa serii"} + common;
        QTest::newRow("book, two levels")
            << 1 << 2 << "Tworzenie nowego opisu - książka wielotomowa na dwóch poziomach"
            << QStringList{"Strefa tytułu i ozn. odp.", "Pozycje współwydane", "Strefa wydania i opis fizyczny",
                           "Pozostałe strefy", "Strefa serii", "Opis tomu", "Opis tomu/Strefa wydania i opis fiz.",
                           "Opis tomu/Pozostałe strefy", "Opis tomu/Strefa serii"} + common;
        QTest::newRow("sound recording, two levels: the double blank stays")
            << 2 << 2 << "Tworzenie nowego opisu - dokument dźwiękowy  wieloczęściowa na dwóch poziomach"
            << QStringList{"Strefa tytułu i ozn. odp.", "Pozycje współwydane", "Strefa wydania i opis fizyczny",
                           "Pozostałe strefy", "Strefa serii", "Opis części", "Opis części/Strefa wydania i opis fiz.",
                           "Opis części/Pozostałe strefy", "Opis części/Strefa serii"} + common;
        QTest::newRow("printed music, one level")
            << 5 << 1 << "Tworzenie nowego opisu - druk muzyczny jednoczęściowy lub wieloczęściowy na jednym poziomie"
            << QStringList{"Strefa tytułu i ozn. odp.", "Opis części", "Tytuł ujednolicony", "Pozycje współwydane",
                           "Strefa wydania i opis fizyczny", "Pozostałe strefy", "Strefa cykli"} + common;
        QTest::newRow("card catalogue, article")
            << 6 << 0 << "Tworzenie nowego opisu - kartoteka - artykuł z czasopisma"
            << QStringList{"Strefa tytułu i ozn. odp.", "Pozostałe strefy", "Hasła przedmiotowe", "Adnotacja i sygnatura",
                           "Karta katalogowa"};
        QTest::newRow("card catalogue, other material")
            << 6 << 4 << "Tworzenie nowego opisu - kartoteka - inny materiał biblioteczny"
            << QStringList{"Strefa tytułu i ozn. odp.", "Hasła przedmiotowe", "Adnotacja i sygnatura", "Karta katalogowa"};
        QTest::newRow("periodical")
            << 7 << -1 << "Tworzenie nowego opisu - czasopismo"
            << QStringList{"Strefa tytułu i ozn. odp.", "Strefa wydania i opis fizyczny", "Pozostałe strefy", "Strefa serii"} + common;
        QTest::newRow("cartographic, two levels")
            << 8 << 2 << "Tworzenie nowego opisu - dokument kartograficzny wieloczęściowy na dwóch poziomach"
            << QStringList{"Strefa tytułu i ozn. odp.", "Pozycje współwydane", "Strefa Specjalna", "Strefa wydania i opis fizyczny",
                           "Pozostałe strefy", "Strefa serii", "Opis części", "Opis części/Strefa Specjalna",
                           "Opis części/Strefa wydania i opis fiz.", "Opis części/Pozostałe strefy", "Opis części/Strefa serii"} + common;
        // The expected caption stops after the kind, with no text for the level. Its trailing
        // blank takes part in the comparison.
        QTest::newRow("book of a bad level: the common pages only")
            << 1 << 5 << "Tworzenie nowego opisu - książka " << common;
        QTest::newRow("bad kind: no page, no caption") << 9 << 0 << "Untitled" << QStringList();
    }
    void pageTreeOfEveryType()
    {
        QFETCH(int, major);
        QFETCH(int, level);
        QFETCH(QString, caption);
        QFETCH(QStringList, tree);
        TestMessageBoxes boxes;
        CDescriptionEditorDlg dlg(nullptr, Conn());
        // Caption and tree are complete after StartNew, before the dialog is shown. The window
        // title is compared only after show().
        dlg.StartNew(major, level);
        QCOMPARE(dlg.Caption(), caption);
        QCOMPARE(Tree(dlg), tree);
        // A bad kind and a bad level give exactly one message each, with different texts. The
        // valid rows must stay silent, so a stray warning fails them too.
        if (major == 9)
            QCOMPARE(boxes.texts(), QStringList{"Błędny rodzaj dokumentu!-"});
        else if (level == 5)
            QCOMPARE(boxes.texts(), QStringList{"Błędny typ dokumentu"});
        else
            QCOMPARE(boxes.count(), 0);
        dlg.show();
        QCOMPARE(dlg.windowTitle(), caption);
        // An editor without pages has the current index -1; otherwise the first page is the
        // current one.
        QCOMPARE(dlg.CurrentIndex(), tree.isEmpty() ? -1 : 0);
        if (major == 1 && level == 2) {
            // The volume node holds three pages with the volume-level flag; the series page edits series2.
            QTreeWidgetItem* node = dlg.TreeItemOf(dlg.m_volumePage);
            QVERIFY(node);
            QCOMPARE(node->childCount(), 3);
            QCOMPARE(dlg.m_seriesPage[1]->m_nLevel, 1);
            QCOMPARE(dlg.m_extentPage[1]->m_nLevelFlag, 1);
        }
        // Ctrl+Up on the first page and Ctrl+Down on the last do nothing.
        if (!tree.isEmpty()) {
            // Events are processed after each move, so that a page switch still waiting in the
            // queue would have happened before the index is read. Without this the checks that
            // nothing moves could pass too early.
            dlg.PrevPage();
            QCoreApplication::processEvents();
            QCOMPARE(dlg.CurrentIndex(), 0);
            Show(dlg, dlg.PageEntry(dlg.PageCount() - 1).page);
            dlg.NextPage();
            QCoreApplication::processEvents();
            QCOMPARE(dlg.CurrentIndex(), dlg.PageCount() - 1);
            // One step back from the end shows that paging still works there and that the step
            // before it stopped only at the limit. The one-level book has 6 + 3 = 9 pages, so it
            // goes from index 8 to 7.
            dlg.PrevPage();
            QCoreApplication::processEvents();
            QCOMPARE(dlg.CurrentIndex(), dlg.PageCount() - 2);
        }
        boxes.queueAnswer(Vey::IDYES);
        dlg.reject();
    }

    // The keyboard goes through a description as it is shown. A new description opens with it in its
    // first page's first field. On every page of every document type, as the cataloguer turns to it, Tab
    // goes from the page list into the page's fields, through them top to bottom and each row left to
    // right, then to "Zapisz" and "Zamknij", and back to the list.
    void tabGoesAsThePageIsShown_data()
    {
        // addRow builds the row name from the two numbers, so a failure names its document type
        // directly, for instance "6/3".
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("level");
        for (const auto& [major, level] : std::initializer_list<std::pair<int, int>>{
                 {1, 1}, {1, 2}, {2, 1}, {2, 2}, {3, 1}, {3, 2}, {4, 1}, {4, 2}, {5, 1}, {5, 2}, {6, 0}, {6, 1},
                 {6, 2}, {6, 3}, {6, 4}, {7, -1}, {8, 1}, {8, 2}})
            QTest::addRow("%d/%d", major, level) << major << level;
    }
    // Faults are gathered over the pages of the document and reported together at the end, so one
    // run shows the tab order mistakes of several pages.
    void tabGoesAsThePageIsShown()
    {
        QFETCH(int, major);
        QFETCH(int, level);
        TestMessageBoxes boxes;
        CDescriptionEditorDlg dlg(nullptr, Conn());
        dlg.StartNew(major, level);
        dlg.show();
        // Keyboard focus follows the active window, so the test waits for activation before it
        // reads focusWidget() or sends keys.
        QApplication::setActiveWindow(&dlg);
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QWidget* first = dlg.PageEntry(0).page->FocusWidget();
        QVERIFY(first);
        QCOMPARE(QApplication::focusWidget(), first);
        // Describes a widget in a fault message by class, object name and, for buttons, the text,
        // as object names may be empty.
        const auto name = [&](QWidget* w) {
            QString text = QString::fromLatin1(w->metaObject()->className()) + "#" + w->objectName();
            if (auto* b = qobject_cast<QAbstractButton*>(w))
                text += " \"" + b->text() + "\"";
            return text;
        };
        QStringList faults;
        for (int i = 0; i < dlg.PageCount(); ++i) {
            dlg.OnShowPageRequest(i);
            QCoreApplication::processEvents();
            COpisSubDlg* page = dlg.CurrentPage();
            const QString where = dlg.PageEntry(i).caption + ": ";
            // Starts from the page list on each page, because the round is measured from leaving
            // the list to coming back to it.
            dlg.m_tree->setFocus();
            QList<QWidget*> round;
            // The limit of 100 steps ends the loop when Tab never returns to the list, for example
            // when a field keeps the key, so the test fails instead of hanging.
            for (int n = 0; n < 100; ++n) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QWidget* now = QApplication::focusWidget();
                if (!now || now == dlg.m_tree)
                    break;
                round << now;
            }
            QList<QWidget*> buttons;
            // A hidden button cannot take the focus, so only the visible ones are expected at the
            // end of the round.
            for (QPushButton* b : {dlg.m_save, dlg.m_close})
                if (b->isVisible())
                    buttons << b;
            // The length is compared first, so that the start position given to mid() cannot be
            // negative when the round is shorter than the button list.
            if (round.size() < buttons.size() || round.mid(round.size() - buttons.size()) != buttons) {
                QStringList names;
                for (QWidget* w : round)
                    names << name(w);
                // Without the expected ending the round cannot be split into fields and buttons,
                // so the order check is left out for this page.
                faults << where + "the round ends with " + names.join(", ");
                continue;
            }
            round.resize(round.size() - buttons.size());
            // Each field after the one before: on a lower row, or on the same row further right. A row is
            // the height of the field begun on it.
            for (int k = 1; k < round.size(); ++k) {
                QWidget* a = round.at(k - 1);
                QWidget* b = round.at(k);
                if (!page->isAncestorOf(b)) {
                    faults << where + name(b) + " is not on the page";
                    continue;
                }
                // Both rectangles are taken in page coordinates, because fields may sit in nested
                // containers, where their own positions could not be compared.
                const QRect ra(a->mapTo(page, QPoint(0, 0)), a->size());
                const QRect rb(b->mapTo(page, QPoint(0, 0)), b->size());
                // Two fields share a row when each begins above the middle of the other. With tops
                // 100 and 108 and heights 24 and 20, 108 < 112 and 100 < 118, so they do. With a
                // second top of 124, 124 < 112 fails and it counts as another row.
                const bool sameRow = rb.top() < ra.top() + ra.height() / 2 && ra.top() < rb.top() + rb.height() / 2;
                // On the same row the next field must begin strictly further right. On another row
                // it only has to begin no higher, and its horizontal position does not matter.
                if (sameRow ? rb.left() <= ra.left() : rb.top() < ra.top())
                    faults << where + name(b) + " after " + name(a);
            }
        }
        for (const QString& f : std::as_const(faults))
            qWarning().noquote() << f;
        // The failure message carries the first fault only; the full list has gone out as warnings
        // above. value(0) gives an empty string when the list is empty.
        QVERIFY2(faults.isEmpty(), qPrintable(faults.value(0)));
        boxes.queueAnswer(Vey::IDYES);
        dlg.reject();
    }

    // Esc in a description with typed work asks "Czy na pewno chcesz anulować?" with "Nie" as its default,
    // so Esc and then Enter keep the editor and what was typed.
    void escThenEnterKeepsTheWork()
    {
        TestMessageBoxes boxes;
        CDescriptionEditorDlg dlg(nullptr, Conn());
        dlg.StartNew(1, 1);
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        // The keys go to whatever has the focus and not to a named field. Finding the text in
        // m_title below therefore also shows that the editor opened with the focus there.
        QTest::keyClicks(QApplication::focusWidget(), "Pan Tadeusz");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(boxes.texts(), QStringList{"Czy na pewno chcesz anulować?"});
        // Enter on the question: its default button.
        QCOMPARE(Vey::DefaultAnswer(boxes.shown().first().flags), int(Vey::IDNO));
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.m_titlePage->m_title->text(), QString("Pan Tadeusz"));
        boxes.queueAnswer(Vey::IDYES);
        dlg.reject();
        QVERIFY(!dlg.isVisible());
    }

    // The keys are sent to fields inside the pages, so each one must find its way from the page to
    // the editor that holds it.
    void keysOfThePages()
    {
        TestMessageBoxes boxes;
        CDescriptionEditorDlg dlg(nullptr, Conn());
        dlg.StartNew(1, 1);
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        dlg.m_titlePage->m_title->setFocus();
        // Ctrl+Down in a page field goes to the next page.
        QTest::keyClick(dlg.m_titlePage->m_title, Qt::Key_Down, Qt::ControlModifier);
        // Retries until the index changes, as the page switch may come only after the key event
        // has returned.
        QTRY_COMPARE(dlg.CurrentIndex(), 1);
        // Esc in a page asks before closing.
        boxes.queueAnswer(Vey::IDNO);
        // The page at index 1 of a one-level book is the volume page, so this field is on the page
        // now shown.
        QTest::keyClick(dlg.m_volumePage->m_number, Qt::Key_Escape);
        QCOMPARE(boxes.texts(), QStringList{"Czy na pewno chcesz anulować?"});
        QVERIFY(dlg.isVisible());
        // Enter in a single-line field is the editor's "&Zapisz".
        boxes.clear();
        // Answering no leaves the editor open with nothing saved, which is why closing it below
        // needs an answer of its own.
        boxes.queueAnswer(Vey::IDNO);
        QTest::keyClick(dlg.m_volumePage->m_number, Qt::Key_Return);
        QCOMPARE(boxes.texts(), QStringList{"Czy zapisać opis ?"});
        boxes.queueAnswer(Vey::IDYES);
        dlg.reject();
    }

    // The same editor saves twice, first while writes are refused and then after the block is
    // lifted. This shows that a failure leaves both the database and the dialog usable.
    void failedSaveKeepsTheEditorOpen()
    {
        TestMessageBoxes boxes;
        SetOptions(1, 1, 1);
        const int id = StoreLinked(11, Fixture("book.rec"));
        const QString before = StoredText(id);
        // The record is stored and its text read before this call, since storing it is itself a
        // write to OPIS. The refusal lasts until the trigger is dropped below.
        FailWrites("OPIS");
        CDescriptionEditorDlg dlg(nullptr, Conn());
        QVERIFY(dlg.StartExisting(11, id, 0));
        dlg.show();
        dlg.m_titlePage->m_title->setText("Nie zapisze się");
        dlg.OnSave();
        QVERIFY(dlg.isVisible());
        QVERIFY(boxes.anyContains("Błąd zapisu opisu"));
        QCOMPARE(StoredText(id), before);
        // The dictionaries must still be empty: a refused record may not leave its publisher or
        // responsibility entries behind. After the successful save the publisher does appear.
        QCOMPARE(Dictionary("SLOWN_WYD", "SLWYD"), QString());
        QCOMPARE(Dictionary("SLOWN_OZNODP", "SLOZNODP"), QString());
        // The pages keep what was typed; once the table takes writes again the same editor saves.
        QVERIFY(m_db->exec("DROP TRIGGER refuse ON OPIS"));
        boxes.clear();
        dlg.OnSave();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // The closing \r marks the end of the subfield, so a title with anything left over after
        // the new text would not match.
        QVERIFY(StoredText(id).contains("245 0aNie zapisze się\r"));
        QCOMPARE(Dictionary("SLOWN_WYD", "SLWYD"), QString("Wydawnictwo Literackie"));
    }

    void bankAndImportMakeNewDescriptions_data()
    {
        QTest::addColumn<bool>("bank");
        QTest::newRow("from the description bank") << true;
        QTest::newRow("from an imported record") << false;
    }
    // Both sources must lead to the same result, a new row in the library database. Only the way
    // the dialog is started and its caption differ.
    void bankAndImportMakeNewDescriptions()
    {
        QFETCH(bool, bank);
        TestMessageBoxes boxes;
        // Fields end with \r\n and the subfields within a field are parted by a lone \r, which is
        // why the title and the "c" part share one 245 field.
        const QString record = "001  avey2000\r\n100  aMickiewicz, Adam\r\n245 0aKsięga z zewnątrz\rcAdam Mickiewicz\r\n"
                               "260  aWarszawa\rbPWN\rc2001\r\n";
        // Declared before the dialog, which gets a pointer to its connection, so the bank database
        // outlives the editor.
        TestDb::Fresh bankDb(TestDb::Kind::Bank);
        QVERIFY(bankDb.ok());
        const int bankId = bankDb.scalar("INSERT INTO OPIS (OPIS_TYP, OPIS_TYTUL, OPIS_DANE) VALUES (11, 'x', '" + record +
                                         "') RETURNING OPIS_ID").toInt();
        // A library description with the bank row's number must stay untouched.
        const int clash = Store(11, Fixture("book.rec"));
        // Checks the setup and not the editor: if the two numbers differed, the comparison of the
        // untouched record below would prove nothing.
        QCOMPARE(clash, bankId);
        const QString clashText = StoredText(clash);

        CDescriptionEditorDlg dlg(nullptr, Conn(), &bankDb.connection());
        if (bank) {
            QVERIFY(dlg.StartFromBank(11, bankId, 0));
            QVERIFY(dlg.Caption().startsWith("Tworzenie opisu pobranego z banku opisu - książka "));
        } else {
            // The import path has no row to read. The record text is placed in the description and
            // split into fields first, and only then does the editor start from it.
            dlg.m_opis.recordText = record;
            dlg.m_opis.SplitRecordText();
            dlg.StartFromImport(1, 1);
            QVERIFY(dlg.Caption().startsWith("Tworzenie nowego opisu - książka "));
        }
        dlg.show();
        QCOMPARE(dlg.m_titlePage->m_title->text(), QString("Księga z zewnątrz"));
        QCOMPARE(dlg.m_titlePage->m_headings->GetItemCount(), 1);
        boxes.queueAnswer(Vey::IDYES);
        dlg.OnSave();
        QCOMPARE(boxes.texts(), QStringList{"Czy zapisać opis ?"});
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // The save must have taken a number of its own. Reusing the bank row's number would have
        // overwritten the library record stored above.
        QVERIFY(dlg.m_opis.GetId() != clash);
        QCOMPARE(StoredText(clash), clashText);
        const QString text = StoredText(dlg.m_opis.GetId());
        // Field 100 came in with the author's name and is stored as "a1", a reference to the
        // heading, while the title stays as plain text.
        QVERIFY2(text.contains("\r\n100  a1\r\n") && text.contains("245 0aKsięga z zewnątrz\r"), qPrintable(text));
    }

};

// Supplies main() with the QApplication that widgets need. The .moc include has to follow, because
// the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestEditorTree)
#include "tst_editor_tree.moc"
