// The pages of the remaining areas of a description offscreen, each through the editor, a save and a
// reload: notes and standard numbers with their check colours, publication and physical description,
// card-catalogue sources, subject headings with the UKD rule, the cartographic scale and coordinates
// sheet, the uniform title and the co-published items.

#include "EditorTestCase.h"
#include "authority/CHeadingList.h"
#include "catalog/CCoPublishedItem.h"
#include "editor/CCartographicSubDlg.h"
#include "editor/CCoPublishedSubDlg.h"
#include "editor/CDescriptionEditorDlg.h"
#include "editor/CNotesPages.h"
#include "editor/CPreviewSubDlg.h"
#include "editor/CPropWsp.h"
#include "editor/CPublicationPages.h"
#include "editor/CSubjectHeadingsSubDlg.h"
#include "editor/CUniformTitleSubDlg.h"
#include "editor/CataloguePages.h"
#include "tests/support/TestMessageBoxes.h"
#include "ui/CVEYCheckBox.h"
#include "ui/CVEYComboBox.h"
#include "ui/CVEYEdit.h"
#include "ui/CVEYListCtrl.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

// Runs the description editor offscreen and compares what the widgets show, what the dialog's Opis
// holds and what is stored after a save. Most cases register the pages, open the dialog with
// StartNew or StartExisting, cast a page to its class, bring it into view with Show and then act
// on its widgets. Edits reach m_opis when another page is shown or SaveFields is called, so
// comparisons with m_opis come after one of these. Dictionaries, pickers and item sheets are
// replaced by assigning a function to a static hook, which must be done before the page method
// that asks. The coordinates sheet is opened for real and operated from a timer.
class TestCataloguePages : public EditorTestCase {
    Q_OBJECT
private:
    // IndexOf gives -1 for a page that the current description type does not have, so that is
    // checked before the request. A failed check returns only from this helper; the calling case
    // is marked as failed but runs on.
    static void Show(CDescriptionEditorDlg& dlg, COpisSubDlg* page)
    {
        const int index = dlg.IndexOf(page);
        QVERIFY(index >= 0);
        dlg.OnShowPageRequest(index);
        QCOMPARE(dlg.CurrentIndex(), index);
    }
    template <class T>
    static T* Page(COpisSubDlg* page)
    {
        // The result is null for a page of another class, so callers check it with QVERIFY. The
        // publication case also relies on this to pick the matching pages out of all the dialog's
        // pages.
        return dynamic_cast<T*>(page);
    }
    static void Answer(const QString& text, bool semicolon = false)
    {
        // The answer is captured by value because the lambda stays installed after Answer returns.
        // Parent and dictionary number are ignored, so whichever dictionary is opened next gets
        // this text, until the hook is assigned again. The flag goes out separately from the text
        // and selects "; " instead of ", " when a responsibility is appended.
        COpisSubDlg::RunDictionary() = [text, semicolon](QWidget*, int, QString& out, bool& semi) {
            out = text;
            semi = semicolon;
            return true;
        };
    }
    // Saves what the editor holds (its page in view first) and loads the description again.
    void SaveAndReload(CDescriptionEditorDlg& dlg, Opis& reloaded)
    {
        // Save and Plan work on m_opis, not on the widgets. Without this switch the last edits of
        // the page in view would be missing from both.
        Show(dlg, dlg.m_previewPage);
        QString version = dlg.RowVersion();
        QCOMPARE(dlg.m_saver.Save(dlg.m_opis, DictionaryAutoAdd::Plan(dlg.m_opis, dlg.DictionaryInput()), version),
                 DescriptionSaver::Result::Saved);
        QVERIFY(reloaded.Load(dlg.m_opis.GetId(), Conn()) == Loaded::Row);
    }
    // Returns the stored fields that begin with the tag, in stored order, each as one line; the
    // list is empty when the description has no such field. Subfield codes then follow the
    // preceding text directly: "a2005bz. 3" is $a "2005" and $b "z. 3".
    QStringList Lines(int id, const QString& tag)
    {
        QStringList out;
        // Fields end with CR LF; further subfields begin with CR.
        for (const QString& l : StoredText(id).split("\r\n"))
            if (l.startsWith(tag))
                out << QString(l).remove('\r');
        return out;
    }

private slots:

    // Both levels use the same page class but different members of the description: the whole work
    // has notes and isbn, the volume notes2 and isbn2. Editing both in one session shows that
    // neither page writes into the other's members.
    void notesRoundTripOnTwoLevels()
    {
        RegisterCataloguePages();
        TestMessageBoxes boxes;
        const int id = StoreLinked(12, Fixture("twolevel.rec"));
        CDescriptionEditorDlg dlg(nullptr, Conn());
        QVERIFY(dlg.StartExisting(12, id, 0));
        dlg.show();
        // Index 0 is the page of the whole work and index 1 that of the volume.
        auto* main = Page<CBookNotesSubDlg>(dlg.m_bookNotesPage[0]);
        auto* volume = Page<CBookNotesSubDlg>(dlg.m_bookNotesPage[1]);
        QVERIFY(main && volume);
        Show(dlg, volume);
        QCOMPARE(volume->m_notes->text(), QString("Zawiera wiersze z lat 1820-1830."));
        QCOMPARE(volume->m_number->text(), QString("83-07-00002-0"));
        // isHidden tells whether the widget itself was hidden, whatever page is in view. UKD and
        // annotation exist once per description, so the volume page does not offer them.
        QVERIFY(volume->m_ukd->isHidden());
        QVERIFY(volume->m_annotation->isHidden());
        QVERIFY(volume->m_ukdButton->isHidden());
        volume->m_notes->setText("Uwagi tomu");
        volume->m_number->setText("83-01-06017-4");
        // The outcome follows setText at once, with no page change. For 83-01-06017-4 the ISBN-10
        // sum with weights 10 down to 2 is 80+27+0+7+0+30+0+3+14 = 161; adding the check digit 4
        // gives 165 = 15 * 11, so the number is valid and the focus colour turns green.
        QCOMPARE(volume->m_numberOutcome, StandardNumberCheck::Valid);
        QCOMPARE(volume->m_number->GetFocusBkColor(), QColor(0, 0xFF, 0));
        Show(dlg, main);
        QCOMPARE(main->m_number->text(), QString("83-07-00001-2"));
        QVERIFY(!main->m_ukd->isHidden());
        main->m_ukd->setText("821.162.1");
        main->m_annotation->setText("Adnotacja całości");
        Opis o;
        SaveAndReload(dlg, o);
        QCOMPARE(o.notes2, QString("Uwagi tomu"));
        QCOMPARE(o.isbn2, QString("83-01-06017-4"));
        QCOMPARE(o.isbn, QString("83-07-00001-2"));
        // The fixture has no notes on the main level, so text found here would mean that the
        // volume's notes were written to the wrong member.
        QCOMPARE(o.notes, QString());
        QCOMPARE(o.ukd, QString("821.162.1"));
        QCOMPARE(o.annotation, QString("Adnotacja całości"));
        // A fresh page on the reloaded description shows the saved texts.
        CBookNotesSubDlg again;
        // The flag is set before the description is attached and the page created; with 1 the page
        // fills itself from notes2 instead of notes.
        again.m_nLevelFlag = 1;
        again.SetOpis(&o);
        again.Create();
        QCOMPARE(again.m_notes->text(), QString("Uwagi tomu"));
    }

    // The tens of "type" go to StartNew as the first argument and the units as the second. The
    // outcome is stored as an int so that it fits a plain test column.
    void numberChecksOnPages_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("label");
        // With ISBN-13 weights 1 and 3 in turn, the first twelve digits give
        // 9+21+8+24+3+0+1+0+6+0+1+21 = 94, so the check digit 6 completes 100.
        QTest::newRow("book ISBN-13 right") << 11 << "978-83-01-06017-6" << int(StandardNumberCheck::Valid) << "ISBN:";
        // One more than the right check digit: the weighted sum is 161 + 5 = 166, which leaves 1
        // when divided by 11.
        QTest::newRow("book ISBN-10 wrong") << 11 << "83-01-06017-5" << int(StandardNumberCheck::Invalid) << "ISBN:";
        QTest::newRow("sound recording: catalogue number, never checked")
            << 21 << "83-01-06017-5" << int(StandardNumberCheck::Unchecked) << "Ozn. katal.:";
        // A remark is tolerated only when a blank parts it from the number. The next row has the
        // same right number with the bracket glued on and is expected to be invalid.
        QTest::newRow("electronic, remark after blank") << 41 << "83-01-06017-4 (CD)" << int(StandardNumberCheck::Valid) << "ISBN:";
        QTest::newRow("music, remark glued") << 51 << "83-01-06017-4(nuty)" << int(StandardNumberCheck::Invalid) << "ISBN:";
        // The sum is 6 * 2 = 12, so the check value is 10, written as X (12 + 10 = 22). Only the
        // small letter makes this number wrong.
        QTest::newRow("periodical ISSN lower x") << 70 << "0000-006x" << int(StandardNumberCheck::Invalid) << "ISSN:";
        // 0+21+6+35+32+12+14 = 120, and the check digit 1 gives 121 = 11 * 11.
        QTest::newRow("periodical ISSN right") << 70 << "0317-8471" << int(StandardNumberCheck::Valid) << "ISSN:";
    }
    void numberChecksOnPages()
    {
        QFETCH(int, type);
        QFETCH(QString, number);
        QFETCH(int, outcome);
        QFETCH(QString, label);
        RegisterCataloguePages();
        TestMessageBoxes boxes;
        CDescriptionEditorDlg dlg(nullptr, Conn());
        dlg.StartNew(type / 10, type % 10);
        // The page that carries the number depends on the type. The loop below keeps the candidate
        // that the dialog really has, recognised by an index of 0 or more.
        COpisSubDlg* pages[] = {dlg.m_bookNotesPage[0], dlg.m_bookNotesPage[2], dlg.m_notesIsbnPage[0], dlg.m_publisherNumberPage[0],
                                dlg.m_periodicalNotesPage};
        CNotesPageBase* page = nullptr;
        for (COpisSubDlg* p : pages)
            if (dlg.IndexOf(p) >= 0)
                page = Page<CNotesPageBase>(p);
        QVERIFY(page);
        dlg.show();
        Show(dlg, page);
        QCOMPARE(page->m_numberLabel->text(), label);
        page->m_number->setText(number);
        QCOMPARE(int(page->m_numberOutcome), outcome);
        Show(dlg, dlg.m_previewPage);
        // The comparison also runs for the rows with an invalid number: the check only informs,
        // and the text reaches the description as typed. Type 70 keeps it in issn, the other rows
        // in isbn.
        QCOMPARE(type == 70 ? dlg.m_opis.issn : dlg.m_opis.isbn, number);
    }

    // All types here end in 2, the second level, and the candidates below are the second-level
    // members of their page arrays. The rows share the checks although the pages differ in the
    // fields they have.
    void secondLevelNotesPages_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("sound recording") << 22;
        QTest::newRow("film") << 32;
        QTest::newRow("electronic document") << 42;
        QTest::newRow("printed music") << 52;
    }
    void secondLevelNotesPages()
    {
        QFETCH(int, type);
        RegisterCataloguePages();
        TestMessageBoxes boxes;
        CDescriptionEditorDlg dlg(nullptr, Conn());
        dlg.StartNew(type / 10, 2);
        COpisSubDlg* candidates[] = {dlg.m_bookNotesPage[3], dlg.m_notesPage[1], dlg.m_notesIsbnPage[1], dlg.m_publisherNumberPage[1]};
        CNotesPageBase* page = nullptr;
        for (COpisSubDlg* p : candidates)
            if (dlg.IndexOf(p) >= 0)
                page = Page<CNotesPageBase>(p);
        QVERIFY(page);
        QCOMPARE(page->m_nLevelFlag, 1);
        // These values belong to the whole work and are set before the page is first shown. They
        // must come through the visit unchanged, although the page has widgets for them.
        dlg.m_opis.ukd = "780";
        dlg.m_opis.annotation = "Całość";
        dlg.show();
        Show(dlg, page);
        QVERIFY(page->m_ukd->isHidden());
        QVERIFY(page->m_annotationLabel->isHidden());
        page->m_notes->setText("Uwagi części");
        // Not each notes page has a number or an extra field; a missing one is a null pointer. The
        // comparison of isbn2 below allows for that by expecting an empty text.
        if (page->m_number)
            page->m_number->setText("83-01-06017-4");
        if (page->m_extra)
            page->m_extra->setText("PWM 1234");
        // Written into a hidden edit on purpose. If the second-level page saved this widget, "780"
        // would be lost from the whole work.
        page->m_ukd->setText("ignored");
        Show(dlg, dlg.m_previewPage);
        QCOMPARE(dlg.m_opis.notes2, QString("Uwagi części"));
        QCOMPARE(dlg.m_opis.notes, QString());
        QCOMPARE(dlg.m_opis.isbn2, page->m_number ? QString("83-01-06017-4") : QString());
        QCOMPARE(dlg.m_opis.publisherNumber2, type == 52 ? QString("PWM 1234") : QString());
        QCOMPARE(dlg.m_opis.ukd, QString("780"));
        QCOMPARE(dlg.m_opis.annotation, QString("Całość"));
    }

    // The UKD can come from the notes page's own dictionary or from the subject headings page. The
    // second way passes through m_opis.ukd, which the notes page reads when it comes into view
    // again.
    void ukdFromSubjectsReachesNotesPage()
    {
        RegisterCataloguePages();
        TestMessageBoxes boxes;
        CDescriptionEditorDlg dlg(nullptr, Conn());
        dlg.StartNew(1, 1);
        dlg.show();
        auto* notes = Page<CBookNotesSubDlg>(dlg.m_bookNotesPage[0]);
        auto* subjects = Page<CSubjectHeadingsSubDlg>(dlg.m_subjectHeadingsPage);
        QVERIFY(notes && subjects);
        Show(dlg, notes);
        QCOMPARE(notes->m_ukd->text(), QString());
        Answer("94(438)");
        notes->OnUkd();
        QCOMPARE(notes->m_ukd->text(), QString("94(438)"));
        // Emptied while the page is still in view, so that leaving it does not carry the
        // dictionary's "94(438)" into the description ahead of the picked UKD.
        notes->m_ukd->clear();
        Show(dlg, subjects);
        CSubjectHeadingsSubDlg::RunPicker() = [](QWidget*, CSubjectHeadingsSubDlg::Picked& p) {
            p.headings = {"Poezja polska"};
            p.ukd = {"821.162.1-1"};
            return true;
        };
        subjects->OnPick();
        Show(dlg, notes);
        QCOMPARE(notes->m_ukd->text(), QString("821.162.1-1"));
        // An empty 080 $a never clears what the edit shows.
        dlg.m_opis.ukd.clear();
        notes->m_ukd->setText("typed");
        // Called directly because a page change would first save "typed" into the description, and
        // the empty value could no longer be observed.
        notes->RefreshFields();
        QCOMPARE(notes->m_ukd->text(), QString("typed"));
    }

    // Edits the volume's publication page of a two-level book, through the dictionaries and by
    // hand, and checks that the saved values land in the members ending in 2 while the main level
    // keeps its own.
    void publicationRoundTrip()
    {
        RegisterCataloguePages();
        TestMessageBoxes boxes;
        const int id = StoreLinked(12, Fixture("twolevel.rec"));
        CDescriptionEditorDlg dlg(nullptr, Conn());
        QVERIFY(dlg.StartExisting(12, id, 0));
        dlg.show();
        auto* volume = Page<CExtentSubDlg>(dlg.m_extentPage[1]);
        QVERIFY(volume);
        Show(dlg, volume);
        // Edit finds a field by its control number, the same numbers that the table of
        // publicationLabelsAndFields uses.
        QCOMPARE(volume->Edit(1048)->text(), QString("Wyd. 2."));
        QCOMPARE(volume->Edit(1108)->text(), QString("420 s."));
        QCOMPARE(volume->m_publisherEdit->text(), QString("Czytelnik"));
        Answer("Znak");
        // A picked publisher is appended to existing text with " ; " between them, so "Czytelnik"
        // becomes "Czytelnik ; Znak".
        volume->OnPublisher();
        QCOMPARE(volume->m_publisherEdit->text(), QString("Czytelnik ; Znak"));
        Answer("Kraków ; Poznań");
        // With nothing in the field the answer is taken over whole, with no separator in front,
        // even though it contains a " ; " itself.
        volume->m_placeEdit->clear();
        volume->OnPlace();
        QCOMPARE(volume->m_placeEdit->text(), QString("Kraków ; Poznań"));
        volume->Edit(1123)->setText("1 mapa");
        // The boxes start from the options (off) and a click decides for this page.
        QCOMPARE(volume->m_publisherBox->toolTip(), QString("Zapisz w słowniku nazw wydawców"));
        QVERIFY(!dlg.DictionaryInput().volumePublication.publisherTicked);
        volume->m_publisherBox->click();
        // Asked while the page is still in view: the input already carries the edited publisher
        // and the clicked box. The place stays unticked, so the two boxes are independent of each
        // other.
        const DictionaryAddInput in = dlg.DictionaryInput();
        QVERIFY(in.volumePublication.publisherTicked);
        QVERIFY(!in.volumePublication.placeTicked);
        QCOMPARE(in.volumePublication.publisher, QString("Czytelnik ; Znak"));
        Opis o;
        SaveAndReload(dlg, o);
        QCOMPARE(o.publisher2, QString("Czytelnik ; Znak"));
        QCOMPARE(o.place2, QString("Kraków ; Poznań"));
        QCOMPARE(o.accompanying2, QString("1 mapa"));
        QCOMPARE(o.extent2, QString("420 s."));
        // The main level is left as it was.
        QCOMPARE(o.publisher, QString("Czytelnik"));
        QCOMPARE(o.date, QString("1955"));
        QCOMPARE(o.accompanying, QString());
    }

    // A labelControl of 0 means that the row checks no label. The last column names the Opis
    // member that must receive the text of the control, looked up in the table at the end of the
    // test.
    void publicationLabelsAndFields_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("labelControl");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("control");
        QTest::addColumn<QString>("field");
        // The film page words its labels for distribution but fills the same members as a book
        // does: control 1053 still goes to place.
        QTest::newRow("film distribution labels, same 260") << 31 << 1734 << "Miejsce dystr..." << 1053 << "place";
        QTest::newRow("film date label") << 31 << 1169 << "Data dystr.:" << 1093 << "date";
        QTest::newRow("map other physical details") << 81 << 1164 << "Inne cechy fiz.:" << 1115 << "illustrations";
        QTest::newRow("book publisher") << 11 << 1817 << "Nazwa wydaw..." << 1100 << "publisher";
        // Control 1204 is shared: an electronic document stores it in fileType, printed music in
        // musicPresentation, as the next row shows.
        QTest::newRow("electronic kind is 256") << 41 << 1212 << "Rodz. dok." << 1204 << "fileType";
        QTest::newRow("music kind is 254") << 51 << 1212 << "Postać zapisu:" << 1204 << "musicPresentation";
        QTest::newRow("sound recording speed") << 21 << 0 << "" << 1116 << "illustrations";
        QTest::newRow("periodical numbering") << 70 << 0 << "" << 1060 << "numbering";
        // Types 60 to 63 have their own source controls. The host title is control 1177 for type
        // 60 but 1189 for type 61, and both end in hostTitle.
        QTest::newRow("article periodical title") << 60 << 0 << "" << 1177 << "hostTitle";
        QTest::newRow("article year") << 60 << 0 << "" << 1178 << "sourceYear";
        QTest::newRow("chapter title") << 61 << 0 << "" << 1189 << "hostTitle";
        QTest::newRow("chapter pages") << 61 << 0 << "" << 1188 << "sourcePages";
        QTest::newRow("separate work responsibility") << 62 << 0 << "" << 1196 << "hostResponsibility";
        QTest::newRow("whole book volume") << 63 << 0 << "" << 1190 << "hostVolume";
        // The only row on the second level. It needs the page with the TPL_VERSION template, which
        // the search below selects just for type 32.
        QTest::newRow("film version, second level") << 32 << 0 << "" << 1057 << "edition2";
    }
    void publicationLabelsAndFields()
    {
        QFETCH(int, type);
        QFETCH(int, labelControl);
        QFETCH(QString, label);
        QFETCH(int, control);
        QFETCH(QString, field);
        RegisterCataloguePages();
        // With these options a new page starts with the place box ticked and the publisher box
        // unticked, which is checked below.
        SetOptions(0, 1, 0);
        TestMessageBoxes boxes;
        CDescriptionEditorDlg dlg(nullptr, Conn());
        dlg.StartNew(type / 10, type % 10);
        CPublicationPage* page = nullptr;
        // Takes the first publication page, with one exception: type 32 accepts only the
        // TPL_VERSION page, and the other types skip that page. The loop ends as soon as a page is
        // found.
        for (int i = 0; i < dlg.PageCount() && !page; ++i)
            if (auto* p = Page<CPublicationPage>(dlg.PageEntry(i).page))
                if (p->TemplateId() != CDescriptionEditorDlg::TPL_VERSION || type == 32)
                    page = (type == 32 && p->TemplateId() != CDescriptionEditorDlg::TPL_VERSION) ? nullptr : p;
        QVERIFY(page);
        dlg.show();
        Show(dlg, page);
        if (labelControl) {
            QWidget* w = page->Label(labelControl);
            QVERIFY(w);
            // What names a field may be a plain label or the button that opens its dictionary, so
            // the text is read from whichever of the two it is.
            const QString text = qobject_cast<QLabel*>(w) ? qobject_cast<QLabel*>(w)->text() : qobject_cast<QPushButton*>(w)->text();
            QCOMPARE(text, label);
        }
        // A new description opens empty, with the boxes as the options say.
        if (page->m_placeBox) {
            QCOMPARE(page->m_placeBox->isChecked(), true);
            QCOMPARE(page->m_placeBox->toolTip(), QString("Zapisz w słowniku miejsc wydań"));
        }
        // Pages without such a box have a null pointer here, hence the condition.
        if (page->m_publisherBox)
            QCOMPARE(page->m_publisherBox->isChecked(), false);
        QVERIFY(page->Edit(control));
        QCOMPARE(page->Edit(control)->text(), QString());
        // The value contains the field's name, so a control that is wired to another member cannot
        // pass by chance.
        page->Edit(control)->setText("X-" + field);
        page->SaveFields();
        // Links the names in the data table with the members. A new row with a new name needs an
        // entry here: value() returns null for an unknown key, and the comparison below
        // dereferences the result.
        const QHash<QString, QString*> fields{
            {"place", &dlg.m_opis.place},
            {"date", &dlg.m_opis.date},
            {"illustrations", &dlg.m_opis.illustrations},
            {"publisher", &dlg.m_opis.publisher},
            {"fileType", &dlg.m_opis.fileType},
            {"musicPresentation", &dlg.m_opis.musicPresentation},
            {"numbering", &dlg.m_opis.numbering},
            {"hostTitle", &dlg.m_opis.hostTitle},
            {"sourceYear", &dlg.m_opis.sourceYear},
            {"sourcePages", &dlg.m_opis.sourcePages},
            {"hostResponsibility", &dlg.m_opis.hostResponsibility},
            {"hostVolume", &dlg.m_opis.hostVolume},
            {"edition2", &dlg.m_opis.edition2},
        };
        QCOMPARE(*fields.value(field), "X-" + field);
    }

    // Opens a stored article, changes two of its source fields and leaves the other two, then
    // checks both the reloaded members and the exact stored field.
    void articleSourceRoundTrip()
    {
        RegisterCataloguePages();
        TestMessageBoxes boxes;
        const int id = StoreLinked(60, Fixture("article.rec"));
        CDescriptionEditorDlg dlg(nullptr, Conn());
        QVERIFY(dlg.StartExisting(60, id, 0));
        dlg.show();
        auto* page = Page<CArticleSourceSubDlg>(dlg.m_articleSourcePage);
        QVERIFY(page);
        Show(dlg, page);
        QCOMPARE(page->Edit(1177)->text(), QString("Pamiętnik Literacki"));
        QCOMPARE(page->Edit(1179)->text(), QString("z. 3"));
        QVERIFY(page->m_placeButton);
        // This page offers a dictionary button for the place but none for the publisher, so the
        // second pointer stays null.
        QVERIFY(!page->m_publisherButton);
        page->Edit(1178)->setText("2005");
        page->Edit(1180)->setText("s. 1-10");
        Opis o;
        SaveAndReload(dlg, o);
        QCOMPARE(o.hostTitle, QString("Pamiętnik Literacki"));
        QCOMPARE(o.sourceYear, QString("2005"));
        QCOMPARE(o.sourceNumber, QString("z. 3"));
        QCOMPARE(o.sourcePages, QString("s. 1-10"));
        // Year, number and pages share one 840 field as $a, $b and $c; the untouched number "z. 3"
        // is written again between the two changed values.
        QCOMPARE(Lines(o.GetId(), "840"), QStringList{"840  a2005bz. 3cs. 1-10"});
    }

    // Works through one list of headings step by step: pick, pick again with a duplicate, edit,
    // remove, add, save. Each step builds on the list left by the one before, so their order
    // matters.
    void subjectHeadings()
    {
        RegisterCataloguePages();
        TestMessageBoxes boxes;
        // With this option on, UKD symbols from a later pick are added to those already in the
        // description. The settings belong to the fixture, so the option is put back to 0 at the
        // end of the case.
        m_settings.m_nCatalogOption[CProgramSettings::CAT_REPEAT_UKD] = 1;
        CDescriptionEditorDlg dlg(nullptr, Conn());
        dlg.StartNew(1, 1);
        dlg.show();
        auto* page = Page<CSubjectHeadingsSubDlg>(dlg.m_subjectHeadingsPage);
        QVERIFY(page);
        Show(dlg, page);
        bool colon = true;
        // colon is captured by reference, which holds only as long as this case runs; the hook is
        // assigned again before the next pick. True joins the two symbols of one pick as "A:B".
        CSubjectHeadingsSubDlg::RunPicker() = [&colon](QWidget*, CSubjectHeadingsSubDlg::Picked& p) {
            p.headings = {"Poezja polska", "Muzyka fortepianowa"};
            p.ukd = {"A", "B"};
            p.colon = colon;
            return true;
        };
        page->OnPick();
        QCOMPARE(dlg.m_opis.ukd, QString("A:B"));
        QCOMPARE(dlg.m_opis.subjects, (QStringList{"Poezja polska", "Muzyka fortepianowa"}));
        // Fetching one listed and one new heading adds only the new one.
        CSubjectHeadingsSubDlg::RunPicker() = [](QWidget*, CSubjectHeadingsSubDlg::Picked& p) {
            p.headings = {"Historia - Polska - 19 w.", "Poezja polska"};
            p.ukd = {"C", "A"};
            return true;
        };
        page->OnPick();
        QCOMPARE(boxes.texts(), QStringList{"Hasło 'Poezja polska' już jest na liście"});
        // "C" comes with the new heading and is joined by a plus sign, as this picker does not set
        // colon. "A" comes with the refused heading, is already there and is not repeated.
        QCOMPARE(dlg.m_opis.ukd, QString("A:B+C"));
        QCOMPARE(page->m_list->GetItemCount(), 3);
        // Editing into an existing text (or confirming it unchanged) changes nothing.
        boxes.clear();
        page->m_list->SelectItem(0);
        CSubjectHeadingsSubDlg::RunHeadingText() = [](QWidget*, const QString& caption, QString& text) {
            // Confirms without touching the text, and only for the caption of an edit, so a call
            // made for a new heading would count as cancelled. An unchanged text is treated as a
            // duplicate.
            return caption == "Modyfikacja hasła" && !text.isEmpty();
        };
        page->OnEdit();
        QCOMPARE(boxes.texts(), QStringList{"Hasło znajduje się już na liście"});
        // Removing the middle heading removes it from the description too.
        boxes.clear();
        page->m_list->SelectItem(1);
        // The question is asked inside OnRemove, so its answer has to be queued before the call.
        boxes.queueAnswer(Vey::IDYES);
        page->OnRemove();
        QCOMPARE(boxes.texts(), QStringList{"Czy na pewno usunąć hasło z listy?"});
        QCOMPARE(dlg.m_opis.subjects, (QStringList{"Poezja polska", "Historia - Polska - 19 w."}));
        CSubjectHeadingsSubDlg::RunHeadingText() = [](QWidget*, const QString&, QString& text) {
            text = "Nowe hasło przedmiotowe";
            return true;
        };
        page->OnNew();
        boxes.clear();
        // The hook gives the same text a second time. The messages were cleared after the first
        // call, so the one compared below comes from this repeat.
        page->OnNew();
        QCOMPARE(boxes.texts(), QStringList{"Hasło znajduje się już na liście"});
        QCOMPARE(dlg.m_opis.subjects.count("Nowe hasło przedmiotowe"), 1);
        dlg.m_opis.title = "Tytuł";
        Opis o;
        SaveAndReload(dlg, o);
        QCOMPARE(o.subjects, (QStringList{"Poezja polska", "Historia - Polska - 19 w.", "Nowe hasło przedmiotowe"}));
        QCOMPARE(Lines(o.GetId(), "650").size(), 3);
        // Removing "Muzyka fortepianowa" did not take back the "B" that was fetched with it: the
        // UKD is not recomputed from the headings left.
        QCOMPARE(o.ukd, QString("A:B+C"));
        // Nothing selected.
        boxes.clear();
        page->m_list->clearSelection();
        page->OnRemove();
        QCOMPARE(boxes.texts(), QStringList{"Nie zaznaczono żadnego hasła"});
        m_settings.m_nCatalogOption[CProgramSettings::CAT_REPEAT_UKD] = 0;
    }

    void cartographicSheet()
    {
        RegisterCataloguePages();
        TestMessageBoxes boxes;
        const int id = StoreLinked(81, Fixture("map.rec"));
        CDescriptionEditorDlg dlg(nullptr, Conn());
        QVERIFY(dlg.StartExisting(81, id, 0));
        dlg.show();
        auto* page = Page<CCartographicSubDlg>(dlg.m_cartographicPage[0]);
        QVERIFY(page);
        Show(dlg, page);
        QCOMPARE(page->m_scale->text(), QString("Skala 1:1 000 000"));
        QCOMPARE(page->m_coordinates->toPlainText(), QString("(E 14°-E 24°/N 55°-N 49°)"));
        QString steps;
        // OnBuildCoordinates returns only after its modal sheet is closed, so the steps are queued
        // beforehand and run inside the sheet's event loop. The checks in the lambda leave only
        // the lambda when they fail; "done" proves that it was carried through to the end.
        QTimer::singleShot(0, [&steps] {
            auto* sheet = qobject_cast<CPropWsp*>(QApplication::activeModalWidget());
            QVERIFY(sheet);
            QCOMPARE(sheet->windowTitle(), QString("Edycja współrzędnych"));
            QCOMPARE(sheet->m_tabs->count(), 1); // the text holds no "RA": terrestrial only
            CPropWspZiemi* t = sheet->m_terrestrial;
            QVERIFY(t && !sheet->m_celestial);
            // The rows are 0 and 1 for longitude from and to, 2 and 3 for latitude from and to.
            // Degrees without a hemisphere are previewed in red and keep OK disabled.
            t->m_degrees[0]->setText("15");
            QCOMPARE(t->m_preview->text(), QString("15°"));
            QVERIFY(!sheet->m_ok->isEnabled());
            QCOMPARE(t->m_preview->palette().color(QPalette::WindowText), QColor(0xFA, 0, 0));
            t->m_hemisphere[0]->setCurrentIndex(0);
            // Setting the index from code does not emit activated, the signal of a choice made by
            // the user, so it is emitted by hand to trigger the takeover into the to-row.
            t->m_hemisphere[0]->activated(0);
            QCOMPARE(t->m_hemisphere[1]->currentIndex(), 0); // taken over by the empty to-row
            t->m_hemisphere[2]->setCurrentIndex(0);
            t->m_hemisphere[2]->activated(0);
            t->m_degrees[1]->setText("16");
            t->m_degrees[2]->setText("50");
            t->m_degrees[3]->setText("49");
            // Seconds in a single row raise the precision of all four. The empty minutes and
            // seconds become "00", so degrees 49 with 30 seconds give N 49°00'30" and plain 15
            // gives E 15°00'00".
            t->m_seconds[3]->setText("30");
            QCOMPARE(t->m_minutes[0]->text(), QString("00"));
            QCOMPARE(t->m_seconds[0]->text(), QString("00"));
            QVERIFY(sheet->m_ok->isEnabled());
            QCOMPARE(t->m_preview->palette().color(QPalette::WindowText), QColor(0, 0x40, 0));
            steps = "done";
            sheet->m_ok->click();
        });
        page->OnBuildCoordinates();
        QCOMPARE(steps, QString("done"));
        // The sheet's result is appended after a comma; the coordinates that were there before
        // stay.
        QCOMPARE(page->m_coordinates->toPlainText(),
                 QString("(E 14°-E 24°/N 55°-N 49°), (E 15°00'00\"-E 16°00'00\"/N 50°00'00\"-N 49°00'30\")"));
        // "Zamknij" leaves the text.
        QTimer::singleShot(0, [] {
            auto* sheet = qobject_cast<CPropWsp*>(QApplication::activeModalWidget());
            QVERIFY(sheet);
            QCOMPARE(sheet->m_close->text(), QString("Zamknij"));
            sheet->m_close->click();
        });
        page->OnBuildCoordinates();
        // Still two brackets, the original one and the one added before: closing the sheet with
        // this button appended nothing.
        QCOMPARE(page->m_coordinates->toPlainText().count("(E "), 2);
        page->m_scale->setText("Skala 1:500 000");
        Opis o;
        SaveAndReload(dlg, o);
        QCOMPARE(o.scale, QString("Skala 1:500 000"));
        QCOMPARE(o.coordinates, QString("(E 14°-E 24°/N 55°-N 49°), (E 15°00'00\"-E 16°00'00\"/N 50°00'00\"-N 49°00'30\")"));
        QVERIFY(!Lines(o.GetId(), "255").isEmpty());
        // The coordinates are stored in $c of the 255 field, so the code letter stands right
        // before the opening bracket.
        QVERIFY(Lines(o.GetId(), "255").first().contains("c(E 14°"));
    }

    // The volume's sheet uses scale2 and coordinates2. The scale of the whole is filled in first,
    // so a page that read the wrong level would show it instead of an empty edit.
    void cartographicSecondLevel()
    {
        RegisterCataloguePages();
        TestMessageBoxes boxes;
        CDescriptionEditorDlg dlg(nullptr, Conn());
        dlg.StartNew(8, 2);
        auto* volume = Page<CCartographicSubDlg>(dlg.m_cartographicPage[1]);
        QVERIFY(volume);
        QCOMPARE(volume->m_nLevelFlag, 1);
        dlg.m_opis.scale = "Skala całości";
        dlg.show();
        Show(dlg, volume);
        QCOMPARE(volume->m_scale->text(), QString());
        volume->m_scale->setText("Skala 1:25 000");
        volume->m_coordinates->setPlainText("(RA 1h/Dekl.+1°)");
        Show(dlg, dlg.m_previewPage);
        QCOMPARE(dlg.m_opis.scale2, QString("Skala 1:25 000"));
        QCOMPARE(dlg.m_opis.coordinates2, QString("(RA 1h/Dekl.+1°)"));
        QCOMPARE(dlg.m_opis.scale, QString("Skala całości"));
        QCOMPARE(dlg.m_opis.coordinates, QString());
        // A text with "RA" offers only the celestial page.
        QTimer::singleShot(0, [] {
            auto* sheet = qobject_cast<CPropWsp*>(QApplication::activeModalWidget());
            QVERIFY(sheet);
            QCOMPARE(sheet->m_tabs->count(), 1);
            QVERIFY(sheet->m_celestial && !sheet->m_terrestrial);
            // Entry 0 of m_first is the right ascension in hours and entry 2 the declination in
            // degrees; sign index 0 is plus. With the to-values left empty the result is "RA
            // 2h/Dekl.+3°".
            sheet->m_celestial->m_first[0]->setText("2");
            sheet->m_celestial->m_sign[0]->setCurrentIndex(0);
            sheet->m_celestial->m_first[2]->setText("3");
            sheet->m_ok->click();
        });
        volume->OnBuildCoordinates();
        QCOMPARE(volume->m_coordinates->toPlainText(), QString("(RA 1h/Dekl.+1°), (RA 2h/Dekl.+3°)"));
    }

    // Builds the sheet directly, with no editor behind it, to check which tabs each mode offers
    // and when OK is available.
    void celestialSheet()
    {
        TestMessageBoxes boxes;
        CPropWsp both(GeoCoordinates::BothPages);
        QCOMPARE(both.m_tabs->count(), 2);
        QCOMPARE(both.m_tabs->tabText(0), QString("Współrzędne geograficzne ziemi"));
        CPropWsp sheet(GeoCoordinates::CelestialOnly);
        QCOMPARE(sheet.m_tabs->count(), 1);
        CPropWspNieba* c = sheet.m_celestial;
        QVERIFY(c);
        c->m_first[0]->setText("12");
        // Index 1 is minus and index 0 plus, as "-90° do +10°" in the result shows.
        c->m_sign[0]->setCurrentIndex(1);
        c->m_first[2]->setText("90");
        QVERIFY(sheet.m_ok->isEnabled());
        c->m_first[3]->setText("10");
        QVERIFY(!sheet.m_ok->isEnabled()); // declination-to degrees without a sign
        c->m_sign[1]->setCurrentIndex(0);
        QVERIFY(sheet.m_ok->isEnabled());
        // Accepted without ever being run as a modal dialog. A to-value is joined by " do ", and
        // since no second right ascension was entered, that part stays a single "12h".
        sheet.accept();
        QCOMPARE(sheet.Result(), QString("(RA 12h/Dekl.-90° do +10°)"));
    }

    void uniformTitle()
    {
        RegisterCataloguePages();
        TestMessageBoxes boxes;
        const int id = StoreLinked(21, Fixture("uniform.rec"));
        CDescriptionEditorDlg dlg(nullptr, Conn());
        QVERIFY(dlg.StartExisting(21, id, 0));
        dlg.show();
        auto* page = Page<CUniformTitleSubDlg>(dlg.m_uniformTitlePage);
        QVERIFY(page);
        Show(dlg, page);
        QCOMPARE(page->m_form.Edit(1023)->text(), QString("Ballady"));
        QCOMPARE(page->m_form.Edit(1008)->text(), QString("0"));
        QCOMPARE(page->m_form.Edit(1032)->text(), QString("fortepian"));
        CVEYEdit* indicator = page->m_form.Edit(1008);
        indicator->clear();
        indicator->setFocus();
        // Sent as key events to go the way of a user's input. The indicator takes a single digit:
        // the letter is refused, and of "45" only the 4 remains.
        QTest::keyClicks(indicator, "a");
        QCOMPARE(indicator->text(), QString());
        QTest::keyClicks(indicator, "45");
        QCOMPARE(indicator->text(), QString("4"));
        // Empties the fixture's other fields, so that the stored line can be compared whole with
        // just the title and the new key in it.
        for (int control : {1032, 1035, 1038, 1043, 1046, 1061, 1009, 1918})
            page->m_form.Edit(control)->clear();
        page->m_form.Edit(1041)->setText("g-moll");
        Opis o;
        SaveAndReload(dlg, o);
        QCOMPARE(o.uniformKey, QString("g-moll"));
        // After the tag come a blank first indicator and the typed 4 as the second, then $a
        // "Ballady" and $r "g-moll". Emptied fields leave no subfield behind.
        QCOMPARE(Lines(o.GetId(), "240"), QStringList{"240 4aBalladyrg-moll"});
    }

    // On the second level, of sound recordings (22) and printed music (52) alike, neither the
    // uniform title page nor the co-published page is part of the editor.
    void uniformTitleOnlyOnSingleLevel()
    {
        RegisterCataloguePages();
        TestMessageBoxes boxes;
        for (int type : {22, 52}) {
            CDescriptionEditorDlg dlg(nullptr, Conn());
            dlg.StartNew(type / 10, type % 10);
            QCOMPARE(dlg.IndexOf(dlg.m_uniformTitlePage), -1);
            QCOMPARE(dlg.IndexOf(dlg.m_coPublishedPage), -1);
        }
    }

    // Follows one list through adding, removing by ticks, removing by selection and changing.
    // After each step the rows of the list and the items in m_opis.coPublished must still
    // correspond.
    void coPublishedItems()
    {
        RegisterCataloguePages();
        TestMessageBoxes boxes;
        const int id = StoreLinked(21, Fixture("uniform.rec"));
        CDescriptionEditorDlg dlg(nullptr, Conn());
        QVERIFY(dlg.StartExisting(21, id, 0));
        dlg.show();
        auto* page = Page<CCoPublishedSubDlg>(dlg.m_coPublishedPage);
        QVERIFY(page);
        Show(dlg, page);
        QCOMPARE(page->m_list->GetItemCount(), 2);
        // Column 1 holds the running number, column 2 the person and column 3 the title.
        QCOMPARE(page->m_list->GetItemText(1, 1), QString("2"));
        QCOMPARE(page->m_list->GetItemText(1, 2), QString("Fryderyk Chopin"));
        QCOMPARE(page->m_list->GetItemText(1, 3), QString("Scherzo h-moll"));

        // Cancelling the sheet adds nothing.
        CCoPublishedSubDlg::RunSheet() = [](QWidget*, const QString&, CCoPublishedItem&, bool&) { return false; };
        page->OnAdd();
        QCOMPARE(dlg.m_opis.coPublished.size(), 2);
        int added = 0;
        // The caption tells adding from changing; with any other caption the sheet counts as
        // cancelled. The counter is captured by reference and keeps running, so the item added
        // later in this case is "Dodana 4".
        CCoPublishedSubDlg::RunSheet() = [&added](QWidget*, const QString& caption, CCoPublishedItem& item, bool&) {
            if (caption != "VEY Lumetra - pozycja współwydana")
                return false;
            item.title = QStringLiteral("Dodana %1").arg(++added);
            item.medium = "skrzypce"; // no uniform title: no $0 and $b, $m still written
            return true;
        };
        for (int i = 0; i < 3; ++i)
            page->OnAdd();
        QCOMPARE(page->m_list->GetItemCount(), 5);

        // Ticking two of five and confirming removes exactly those.
        page->m_list->SetCheck(1, true);
        page->m_list->SetCheck(3, true);
        boxes.queueAnswer(Vey::IDYES);
        page->OnRemove();
        QCOMPARE(boxes.texts(), QStringList{"Czy na pewno chcesz usunąć wybrane pozycje [2 z 5]?"});
        QStringList titles;
        for (const CCoPublishedItem* item : dlg.m_opis.coPublished)
            titles << item->title;
        QCOMPARE(titles, (QStringList{"Ballada g-moll", "Dodana 1", "Dodana 3"}));

        // After a removal and an addition the numbers stay 1 to n and "Zmień" reaches the row chosen.
        boxes.clear();
        // With no row ticked the selected one is removed, and the question has its own wording.
        // Row 1 is now "Dodana 1".
        page->m_list->SelectItem(1);
        boxes.queueAnswer(Vey::IDYES);
        page->OnRemove();
        QCOMPARE(boxes.texts(), QStringList{"Czy na pewno chcesz usunąć wybraną pozycję?"});
        page->OnAdd(); // "Dodana 4"
        QStringList numbers;
        for (int r = 0; r < page->m_list->GetItemCount(); ++r)
            numbers << page->m_list->GetItemText(r, 1);
        QCOMPARE(numbers, (QStringList{"1", "2", "3"}));
        CCoPublishedSubDlg::RunSheet() = [](QWidget*, const QString& caption, CCoPublishedItem& item, bool&) {
            if (caption != "VEY Lumetra")
                return false;
            item.title += " (zmieniona)";
            return true;
        };
        // Row 2 is "Dodana 4", added after the removals. The checks below also look at its
        // neighbour, so a change that reached the wrong item would show.
        page->m_list->SelectItem(2);
        page->OnChange();
        QCOMPARE(dlg.m_opis.coPublished.at(2)->title, QString("Dodana 4 (zmieniona)"));
        QCOMPARE(dlg.m_opis.coPublished.at(1)->title, QString("Dodana 3"));
        QCOMPARE(page->m_list->GetItemText(2, 3), QString("Dodana 4 (zmieniona)"));
        boxes.clear();
        page->m_list->clearSelection();
        page->OnChange();
        QCOMPARE(boxes.texts(), QStringList{"Proszę wybrać pozycję do edycji!"});

        Opis o;
        SaveAndReload(dlg, o);
        QCOMPARE(o.coPublished.size(), 3);
        const QStringList fields = Lines(o.GetId(), "501");
        QCOMPARE(fields.size(), 3);
        // The title is stored as $a and the medium as $m of a 501 field, one field for each item,
        // in the order of the list.
        QCOMPARE(fields.at(1), QString("501  aDodana 3mskrzypce"));
    }

    // Operates the item sheet without the editor. It receives pointers to the item and to the
    // mark, and both are compared only after accept.
    void coPublishedSheet()
    {
        TestMessageBoxes boxes;
        CCoPublishedItem item;
        item.title = "Stary";
        item.uniformTitle = "Bez zmian";
        bool mark = false;
        CCoPublishedSheet sheet("VEY Lumetra", &item, &mark, Conn());
        sheet.show();
        QCOMPARE(sheet.m_page1->m_title->text(), QString("Stary"));
        Answer("Sonata : op. 2");
        // Only the part of the dictionary entry before " : " becomes the title, so "Sonata : op.
        // 2" gives "Sonata", and it replaces the old text instead of being appended.
        sheet.m_page1->OnTitle();
        QCOMPARE(sheet.m_page1->m_title->text(), QString("Sonata"));
        sheet.m_page1->m_responsibility->setText("Jan Nowak");
        Answer("Anna Nowak", true);
        // Names are appended to what is there. The flag returned by the dictionary chooses "; "
        // for this name, and the next call, without it, uses ", ".
        sheet.m_page1->OnResponsibility();
        QCOMPARE(sheet.m_page1->m_responsibility->text(), QString("Jan Nowak; Anna Nowak"));
        Answer("Piotr Nowak", false);
        sheet.m_page1->OnResponsibility();
        QCOMPARE(sheet.m_page1->m_responsibility->text(), QString("Jan Nowak; Anna Nowak, Piotr Nowak"));
        sheet.m_page1->m_mark->click();
        sheet.m_page2->m_form.Edit(1023)->setText("never saved: page not shown");
        sheet.accept();
        QCOMPARE(item.title, QString("Sonata"));
        QCOMPARE(item.responsibility, QString("Jan Nowak; Anna Nowak, Piotr Nowak"));
        QCOMPARE(mark, true);
        // Accepting saves only pages that were shown. If the second page were saved too, its edit
        // would replace this title.
        QCOMPARE(item.uniformTitle, QString("Bez zmian"));
    }

    // The mark set in the item sheet has to travel from the page through DictionaryInput into the
    // plan of dictionary additions, where the item's responsibility must turn up.
    void printedMusicItemMarkAddsResponsibility()
    {
        RegisterCataloguePages();
        TestMessageBoxes boxes;
        CDescriptionEditorDlg dlg(nullptr, Conn());
        dlg.StartNew(5, 1);
        dlg.show();
        auto* page = Page<CCoPublishedSubDlg>(dlg.m_coPublishedPage);
        QVERIFY(page);
        Show(dlg, page);
        CCoPublishedSubDlg::RunSheet() = [](QWidget*, const QString&, CCoPublishedItem& item, bool& mark) {
            item.title = "Etiuda";
            item.responsibility = "Oprac. Jan Wiśniewski";
            mark = true;
            return true;
        };
        page->OnAdd();
        const DictionaryAddInput in = dlg.DictionaryInput();
        // The marks run parallel to the items: one item was added with the mark set, so the list
        // holds a single true.
        QCOMPARE(in.coPublishedMarks, QList<bool>{true});
        bool found = false;
        // The plan may hold other steps as well, so the loop looks for one of kind 3 whose text
        // contains the responsibility, wherever it stands.
        for (const DictionaryAddStep& step : DictionaryAutoAdd::Plan(dlg.m_opis, in))
            found = found || (step.kind == 3 && step.text.contains("Oprac. Jan Wiśniewski"));
        QVERIFY(found);
    }
};

// Provides main, creates the application and runs the private slots; a slot with the suffix _data
// supplies the rows for the slot of the same name. Because the class is declared in a .cpp file,
// the moc output has to be included after it.
QTEST_MAIN(TestCataloguePages)
#include "tst_editor_catalogue_pages.moc"
