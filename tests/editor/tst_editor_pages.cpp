// The field pages and the document-type choice offscreen: the co-published items tabs, the series page
// and its entry dialog, the title, volume and periodical-title pages with their dictionary buttons, and
// the choice of kind and level for a new description.

#include "EditorTestCase.h"
#include "authority/CHeadingList.h"
#include "editor/CDescriptionEditorDlg.h"
#include "editor/CDocTypeChoiceDlg.h"
#include "editor/CHeadingsSubDlg.h"
#include "editor/CSeriesSubDlg.h"
#include "editor/CTitleSubDlg.h"
#include "editor/CTitleTabsSubDlg.h"
#include "editor/CVolumeSubDlg.h"
#include "tests/support/TestMessageBoxes.h"
#include "ui/CVEYCheckBox.h"
#include "ui/CVEYComboBox.h"
#include "ui/CVEYEdit.h"
#include "ui/CVEYListCtrl.h"
#include "ui/CVEYTabCtrl.h"

#include <QLabel>
#include <QPushButton>

// The tests drive the pages through their public widgets and handlers. A page gets its description
// by SetOpis, then Create fills the fields, and SaveFields writes them back, so expectations on
// the Opis come after SaveFields. The dictionary and the series entry dialog are replaced by
// static hooks, which the tests that set them put back to nullptr on their last line, since the
// hooks outlive the page.
class TestEditorPages : public EditorTestCase {
    Q_OBJECT
private:
    // A stored description (not new) of the type, held in memory.
    static void Stored(Opis& o, int type, CSQLConnection* connection)
    {
        o.typeCode = type;
        // This flag has to be off for the co-published tabs: newDescriptionShowsNoTabs holds an
        // item too, yet its page shows none.
        o.isNew = false;
        o.connection = connection;
    }
    static QStringList Captions(const CVEYTabCtrl* tabs)
    {
        QStringList out;
        for (int i = 0; i < tabs->GetItemCount(); ++i)
            out << tabs->GetItemText(i);
        return out;
    }
    // Plays a user who picks the text in the dictionary and confirms. The flag is handed on as the
    // semi output, which OnResponsibility uses to choose its separator. The answer stays in force
    // for later calls until it is replaced.
    static void Answer(const QString& text, bool semicolon = false)
    {
        // The text and flag are captured by value because the hook runs after Answer has returned.
        COpisSubDlg::RunDictionary() = [text, semicolon](QWidget*, int, QString& out, bool& semi) {
            out = text;
            semi = semicolon;
            return true;
        };
    }

private slots:
    // The kind and level columns are positions in the combo boxes, while major and storedLevel are
    // the values the dialog must hand over. For a book or a recording the stored level is the
    // position plus one, so position 1 gives 2.
    void docTypeChoice_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("storedLevel");
        QTest::newRow("defaults: book, one level") << 0 << 0 << 1 << 1;
        QTest::newRow("two-level sound recording") << 1 << 1 << 2 << 2;
        // The kind value is not simply the position plus one: position 5 would then give 6, which
        // belongs to the card catalogue in the next rows.
        QTest::newRow("cartographic is 8, not 6") << 5 << 0 << 8 << 1;
        // For the card catalogue the level position is stored unchanged, 4 as 4 and 0 as 0, unlike
        // the plus one of the other kinds.
        QTest::newRow("card catalogue, other material") << 6 << 4 << 6 << 4;
        QTest::newRow("card catalogue, article") << 6 << 0 << 6 << 0;
        // In the level column -1 tells the test to leave the box alone, and in storedLevel it is
        // the value expected when the kind has no level.
        QTest::newRow("periodical: no level") << 7 << -1 << 7 << -1;
    }
    void docTypeChoice()
    {
        QFETCH(int, kind);
        QFETCH(int, level);
        QFETCH(int, major);
        QFETCH(int, storedLevel);
        CDocTypeChoiceDlg dlg;
        QCOMPARE(dlg.windowTitle(), QString("Wybór typu dokumentu do opracowania"));
        QCOMPARE(dlg.m_kind->count(), 8);
        // The kind is set before the level because a level position has meaning only for a given
        // kind: 0 is one level for a book but an article for the card catalogue.
        dlg.m_kind->setCurrentIndex(kind);
        if (level >= 0)
            dlg.m_level->setCurrentIndex(level);
        QCOMPARE(dlg.m_level->isEnabled(), kind != 7);
        QCOMPARE(dlg.m_levelLabel->isEnabled(), kind != 7);
        dlg.accept();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.m_nWay, 0);
        QCOMPARE(dlg.m_nMajor, major);
        QCOMPARE(dlg.m_nLevel, storedLevel);
    }
    void docTypeChoiceFromTheInternet()
    {
        CDocTypeChoiceDlg dlg;
        // With the second way chosen, kind and level are not asked for, so accept must work while
        // both boxes are disabled. Going back to the first way has to enable them again.
        dlg.m_way->setCurrentIndex(1);
        QVERIFY(!dlg.m_kind->isEnabled());
        QVERIFY(!dlg.m_level->isEnabled());
        dlg.accept();
        QCOMPARE(dlg.m_nWay, 1);
        dlg.m_way->setCurrentIndex(0);
        QVERIFY(dlg.m_kind->isEnabled());
        QVERIFY(dlg.m_level->isEnabled());
    }

    // One page goes through the whole sequence, so each step starts from the tabs and texts the
    // step before left behind.
    void coPublishedTabs()
    {
        TestMessageBoxes boxes;
        Opis o;
        Stored(o, 11, Conn());
        const QStringList titles{"Pierwsza", "Druga pozycja o długim tytule", "Trzecia"};
        for (const QString& t : titles) {
            auto* item = new CCoPublishedItem;
            item->title = t;
            item->responsibility = "Autor " + t;
            item->headings << "Mickiewicz, Adam";
            // This value is checked again after the write-back, to show that it stays with its
            // item when tabs are removed and added.
            item->field0 = "(id)" + t;
            o.coPublished << item;
        }
        CTitleTabsSubDlg page;
        page.SetOpis(&o);
        page.Create();
        page.show();
        // A long title is cut to its first 12 characters plus three dots, and the number in front
        // does not count: "Druga pozycja o długim tytule" gives "Druga pozycj...". The short
        // titles stay whole.
        QCOMPARE(Captions(page.m_tabs), (QStringList{"1. Pierwsza", "2. Druga pozycj...", "3. Trzecia"}));
        QCOMPARE(page.m_title->text(), QString("Pierwsza"));
        QCOMPARE(page.m_headingList->GetItemCount(), 1);

        // Another tab: the edited tab is stored first.
        page.m_responsibility->setText("Zmieniony autor");
        page.SelectTab(1);
        QCOMPARE(page.m_title->text(), QString("Druga pozycja o długim tytule"));
        // The page keeps its texts in lists by tab position, so the change made on the first tab
        // is found at index 0 after the switch.
        QCOMPARE(page.m_responsibilities.at(0), QString("Zmieniony autor"));

        // Removing the second leaves two tabs with their whole titles and shows the first.
        boxes.queueAnswer(Vey::IDYES);
        page.OnRemove();
        QCOMPARE(boxes.texts(), QStringList{"Czy usunąć tą pozycję?"});
        // The numbers are given out afresh, so the former third tab becomes number 2.
        QCOMPARE(Captions(page.m_tabs), (QStringList{"1. Pierwsza", "2. Trzecia"}));
        QCOMPARE(page.m_nCurrent, 0);
        QCOMPARE(page.m_title->text(), QString("Pierwsza"));

        // A new tab, a title of 20 characters.
        page.OnAdd();
        QCOMPARE(page.m_title->text(), QString());
        page.m_title->setText("Dwadzieścia znaków!!");
        // SaveFields takes in the tab being edited, renews its caption and writes the tabs back to
        // the description, so the new title shows up in both places below.
        page.SaveFields();
        QCOMPARE(Captions(page.m_tabs).last(), QString("3. Dwadzieścia ..."));
        QCOMPARE(o.coPublished.size(), 3);
        QCOMPARE(o.coPublished.at(0)->responsibility, QString("Zmieniony autor"));
        QCOMPARE(o.coPublished.at(0)->field0, QString("(id)Pierwsza"));
        // The removed second item is gone from the description as well, and "Trzecia" has moved up
        // to index 1.
        QCOMPARE(o.coPublished.at(1)->title, QString("Trzecia"));
        QCOMPARE(o.coPublished.at(2)->title, QString("Dwadzieścia znaków!!"));

        // The title dictionary keeps the part before " : ".
        Answer("Wybrany tytuł : dodatek");
        page.OnTitle();
        // The part after the separator is dropped here, whereas the title page below puts it into
        // its addition field.
        QCOMPARE(page.m_title->text(), QString("Wybrany tytuł"));

        // Removing every tab hides the tabs and the fields; the write-back leaves no item.
        for (int i = 0; i < 3; ++i) {
            boxes.queueAnswer(Vey::IDYES);
            page.OnRemove();
        }
        // isHidden reports an explicit hide, whatever the state of the parent widget.
        QVERIFY(page.m_tabs->isHidden());
        QVERIFY(page.m_itemFields->isHidden());
        QVERIFY(!page.m_remove->isEnabled());
        page.SaveFields();
        QVERIFY(o.coPublished.isEmpty());
        COpisSubDlg::RunDictionary() = nullptr;
    }

    void newDescriptionShowsNoTabs()
    {
        Opis o;
        o.SetNewType(1, 1, Conn());
        // The item is added on purpose: without it an empty tab row would prove nothing about new
        // descriptions.
        auto* item = new CCoPublishedItem;
        item->title = "Nie pokazywana";
        o.coPublished << item;
        CTitleTabsSubDlg page;
        page.SetOpis(&o);
        page.Create();
        QCOMPARE(page.m_tabs->GetItemCount(), 0);
        QVERIFY(!page.m_remove->isEnabled());
    }

    void seriesPage()
    {
        TestMessageBoxes boxes;
        Opis o;
        Stored(o, 12, Conn());
        // The values are id, title, ISSN and number. The id 1 matters later, when an edit must
        // turn it into -1.
        o.series.Add({1, "Biblioteka Narodowa", "0208-2155", "12"});
        o.series2.Add({-1, "Seria tomu", "", "1"});
        QList<QStringList> answers;
        // Each call takes the next prepared answer, and an empty queue acts as a cancelled dialog.
        // The queue is a local captured by reference, so the hook must be cleared before this test
        // ends.
        CSeriesSubDlg::RunEntry() = [&answers](QWidget*, QString& title, QString& issn, QString& number) {
            if (answers.isEmpty())
                return false;
            const QStringList a = answers.takeFirst();
            title = a.value(0), issn = a.value(1), number = a.value(2);
            return true;
        };
        CSeriesSubDlg page;
        page.SetOpis(&o);
        page.Create();
        QCOMPARE(page.m_list->GetItemCount(), 1);
        QCOMPARE(page.m_list->GetItemText(0, 1), QString("0208-2155"));
        QVERIFY(page.m_edit->isEnabled());

        // A title already on the list is refused with a message, even though the ISSN and number
        // differ, and the list keeps its one row.
        answers << QStringList{"Biblioteka Narodowa", "", "3"};
        page.OnNew();
        QCOMPARE(boxes.texts(), QStringList{"Seria z tytułem 'Biblioteka Narodowa' już jest na liście"});
        QCOMPARE(o.series.GetSize(), 1);
        boxes.clear();
        // The duplicate test is case-sensitive, so the same title in lower case goes in as a
        // second row.
        answers << QStringList{"biblioteka narodowa", "", "3"};
        page.OnNew();
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(o.series.GetSize(), 2);
        QCOMPARE(o.series.GetAt(1).id, -1);

        // Editing a row and keeping its own title is accepted.
        page.m_list->SelectItem(0);
        answers << QStringList{"Biblioteka Narodowa", "0208-2155", "13"};
        page.OnEdit();
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(o.series.GetAt(0).number, QString("13"));
        // Changing just the number from 12 to 13 also resets the id from 1 to -1, the value a
        // newly entered row has.
        QCOMPARE(o.series.GetAt(0).id, -1);

        // Removing every row disables "Edytuj" and "Usuń".
        for (int i = 0; i < 2; ++i) {
            // No row is selected inside the loop, so after the first removal the page itself must
            // leave a row for the second one to act on.
            boxes.queueAnswer(Vey::IDYES);
            page.OnDelete();
        }
        QCOMPARE(boxes.texts(), (QStringList{"Czy na pewno chcesz usunąć serię?", "Czy na pewno chcesz usunąć serię?"}));
        QVERIFY(o.series.IsEmpty());
        QVERIFY(!page.m_edit->isEnabled());
        QVERIFY(!page.m_delete->isEnabled());
        // The page worked at its default level, so the volume's list is untouched.
        QCOMPARE(o.series2.GetSize(), 1);

        // The volume-level page shows and changes only the volume's series.
        CSeriesSubDlg volumePage;
        // The level is set before SetOpis and Create, so that the page fills its list from series2
        // instead of series.
        volumePage.m_nLevel = 1;
        volumePage.SetOpis(&o);
        volumePage.Create();
        QCOMPARE(volumePage.m_list->GetItemText(0, 0), QString("Seria tomu"));
        CSeriesSubDlg::RunEntry() = nullptr;
    }

    void seriesEntryDialog()
    {
        TestMessageBoxes boxes;
        CSeriesEntryDlg dlg;
        // The dialog must be shown first, or the later check that a refused accept leaves it
        // visible would mean nothing.
        dlg.show();
        QCOMPARE(dlg.windowTitle(), QString("Serie"));
        // Blanks count as an empty title: accept warns and returns without closing.
        dlg.m_title->setText("   ");
        dlg.accept();
        QCOMPARE(boxes.texts(), QStringList{"Tytuł serii nie powinien być pusty!"});
        QVERIFY(dlg.isVisible());
        Answer("Seria ze słownika");
        dlg.OnTitle();
        // The padding shows that the accepted title is trimmed at both ends.
        dlg.m_title->setText("  " + dlg.m_title->text() + " ");
        dlg.accept();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.m_strTitle, QString("Seria ze słownika"));
        COpisSubDlg::RunDictionary() = nullptr;
    }

    void titlePageDictionaryButtons()
    {
        Opis o;
        Stored(o, 11, Conn());
        o.title = "Stary";
        o.responsibility = "Jan Nowak";
        o.authors << "Mickiewicz, Adam";
        CTitleSubDlg page;
        page.SetOpis(&o);
        page.Create();
        QCOMPARE(page.m_headings->GetItemCount(), 1);
        Answer("Tytuł : podtytuł");
        page.OnTitle();
        QCOMPARE(page.m_title->text(), QString("Tytuł"));
        QCOMPARE(page.m_addition->text(), QString("podtytuł"));
        // With the separator at the very start there would be no title left, so the text is taken
        // whole and the addition keeps its earlier value.
        Answer(" : od separatora");
        page.OnTitle();
        QCOMPARE(page.m_title->text(), QString(" : od separatora"));
        QCOMPARE(page.m_addition->text(), QString("podtytuł"));
        // A responsibility is appended to the existing text, after a comma by default and after a
        // semicolon when the dictionary sets its flag.
        Answer("Anna Kowalska");
        page.OnResponsibility();
        QCOMPARE(page.m_responsibility->text(), QString("Jan Nowak, Anna Kowalska"));
        Answer("Piotr Zieliński", true);
        page.OnResponsibility();
        QCOMPARE(page.m_responsibility->text(), QString("Jan Nowak, Anna Kowalska; Piotr Zieliński"));
        // The indicator takes one digit only.
        page.m_indicator->setFocus();
        // Keys are sent instead of setText so that the input passes the field's own limits: "x" is
        // refused, "1" goes in and "2" no longer fits.
        QTest::keyClicks(page.m_indicator, "x12");
        QCOMPARE(page.m_indicator->text(), QString("1"));
        // The book kinds of RODZ_KS; a kind the description does not name leaves none selected.
        QVERIFY(page.m_bookKind->count() > 0);
        QCOMPARE(page.m_bookKind->currentIndex(), -1);
        page.SaveFields();
        // With no book kind selected, the write-back marks the kind as null instead of storing a
        // value.
        QVERIFY(o.bookKindNull);
        QCOMPARE(o.titleSkipChars, QString("1"));
        QCOMPARE(o.authors, QStringList{"Mickiewicz, Adam"});
        COpisSubDlg::RunDictionary() = nullptr;
    }

    void volumePageWording()
    {
        Opis o;
        Stored(o, 21, Conn());
        o.volumeNumber = "cz. 2";
        CVolumeSubDlg page;
        // The wording is set before Create, which chooses the label from it. The second page below
        // keeps the default and speaks of "tomu".
        page.m_nPartWording = 1;
        page.SetOpis(&o);
        page.Create();
        QCOMPARE(page.m_numberLabel->text(), QString("Oznaczenie części:"));
        QCOMPARE(page.m_number->text(), QString("cz. 2"));
        QVERIFY(page.m_responsibility->isHidden());
        QVERIFY(page.m_addition->isHidden());

        Opis two;
        Stored(two, 12, Conn());
        two.volumeResponsibility = "red. tomu";
        CVolumeSubDlg volume;
        volume.SetOpis(&two);
        volume.Create();
        QCOMPARE(volume.m_numberLabel->text(), QString("Oznaczenie tomu:"));
        QVERIFY(!volume.m_responsibility->isHidden());
        QCOMPARE(volume.m_responsibility->text(), QString("red. tomu"));
        volume.m_addition->setText("dodatek tomu");
        volume.SaveFields();
        // The volume's addition has a field of its own, titleAddition2, apart from the
        // titleAddition that the periodical page writes.
        QCOMPARE(two.titleAddition2, QString("dodatek tomu"));
    }

    void periodicalTitlePage()
    {
        Opis o;
        Stored(o, 70, Conn());
        o.title = "Pamiętnik";
        CHeadingsSubDlg page;
        page.SetOpis(&o);
        page.Create();
        QCOMPARE(page.m_title->text(), QString("Pamiętnik"));
        page.m_addition->setText("kwartalnik");
        page.SaveFields();
        QCOMPARE(o.titleAddition, QString("kwartalnik"));
        // The option is set before a second page is built, and that page must come up with its box
        // ticked.
        SetOptions(0, 0, 1);
        CHeadingsSubDlg ticked;
        ticked.SetOpis(&o);
        ticked.Create();
        QCOMPARE(ticked.m_checkBox->isChecked(), true);
    }

    void baseSaveFieldsReports()
    {
        TestMessageBoxes boxes;
        CPlaceholderSubDlg placeholder(115);
        placeholder.SaveFields();
        QCOMPARE(boxes.count(), 0);
        // A page that does not override SaveFields falls through to the base method, which reports
        // an error. The placeholder page above stays silent.
        struct Bare : COpisSubDlg {
            Bare() : COpisSubDlg(0) {}
        } bare;
        bare.SaveFields();
        QCOMPARE(boxes.texts(), QStringList{"Błąd !!! - Metoda virtualna"});
    }
};

QTEST_MAIN(TestEditorPages)
#include "tst_editor_pages.moc"
