// The editor's hooks in the shell: the new-description command runs the document-type choice and the
// editor, the description opener picks its view and path, and the copy windows reach the copy edit
// dialog, the loan card the issue dialog and the bank statements the description text dialog.

#include "app/frame/CopiesWiring.h"
#include "app/frame/EditorWiring.h"
#include "app/frame/MainFrameServices.h"
#include "app/startup/CVEY2000App.h"
#include "db/AppContext.h"
#include "browse/StatementDialogs.h"
#include "browse/StatementRefresh.h"
#include "editor/CDescriptionViews.h"
#include "circulation/CKarWyp.h"
#include "collection/CKsinwForm.h"
#include "editor/CCopyDlg.h"
#include "editor/CDescriptionEditorDlg.h"
#include "editor/CDescriptionTextDlg.h"
#include "editor/CPeriodicalCopyDlg.h"
#include "editor/CDescriptionOpener.h"
#include "editor/CDocTypeChoiceDlg.h"
#include "tests/support/TestMessageBoxes.h"
#include "ui/CVEYComboBox.h"

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

// Installs the shell's hooks and calls them as the shell would, checking which dialog opens and
// what comes back. The dialogs are modal and block the caller, so a zero timer is started before
// each call that should open one; it fires inside the dialog's own event loop, where it inspects
// and closes the dialog. The hooks live in shared objects that outlast a test, so tests put some
// of them back to empty when they finish.
class TestEditorWiring : public QObject {
    Q_OBJECT
private slots:
    // Covers the two halves of the command separately: first the choice and the numbers it
    // returns, then the editor opened with the same numbers.
    void newDescriptionCommand()
    {
        TestMessageBoxes boxes;
        FrameServices() = MainFrameServices();
        InstallEditorServices();
        MainFrameServices& s = FrameServices();
        QVERIFY(s.chooseDocumentType);
        QVERIFY(s.createNewDescription);

        QTimer::singleShot(0, [] {
            auto* dlg = qobject_cast<CDocTypeChoiceDlg*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            // The chosen positions 6 and 3 come back below as major 6 and variant 3.
            dlg->m_kind->setCurrentIndex(6);
            dlg->m_level->setCurrentIndex(3);
            dlg->accept();
        });
        // The starting values differ from the expected 0, 6 and 3, so the comparisons show that
        // the hook wrote each of them.
        int way = -1, major = 0, variant = 0;
        QVERIFY(s.chooseDocumentType(way, major, variant));
        QCOMPARE(way, 0);
        QCOMPARE(major, 6);
        QCOMPARE(variant, 3);

        QString caption;
        QTimer::singleShot(0, [&caption] {
            auto* dlg = qobject_cast<CDescriptionEditorDlg*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            caption = dlg->windowTitle();
            dlg->reject();
        });
        // Answers the question raised by reject() inside the timer, so it must be queued before
        // the editor opens.
        boxes.queueAnswer(Vey::IDYES);
        s.createNewDescription(6, 3);
        QCOMPARE(caption, QString("Tworzenie nowego opisu - kartoteka - książka (całość)"));
        QCOMPARE(boxes.texts(), QStringList{"Czy na pewno chcesz anulować?"});
        // Clears the shared services, so that the hooks installed here do not reach a later test.
        FrameServices() = MainFrameServices();
    }

    // The last two rows have the same type 63 and differ only in the bank flag. With it set, the
    // bank view wins over the card catalogue view and "|b" is added to the path.
    void opener_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("bank");
        QTest::addColumn<int>("view");
        QTest::addColumn<QString>("path");
        QTest::newRow("book") << 11 << 0 << int(CDescriptionOpener::CatalogueView) << "42";
        QTest::newRow("card catalogue") << 63 << 0 << int(CDescriptionOpener::CardCatalogueView) << "42";
        QTest::newRow("bank") << 63 << 1 << int(CDescriptionOpener::BankView) << "42|b";
    }
    void opener()
    {
        QFETCH(int, type);
        QFETCH(int, bank);
        QFETCH(int, view);
        QFETCH(QString, path);
        CDescriptionOpener opener;
        // Without an m_openView callback nothing can be opened, and Open reports that by returning
        // false.
        QVERIFY(!opener.Open(42, type, bank));
        int openedView = -1;
        QString openedPath;
        opener.m_openView = [&](CDescriptionOpener::View v, const QString& p) {
            openedView = v;
            openedPath = p;
            return true;
        };
        QVERIFY(opener.Open(42, type, bank));
        QCOMPARE(openedView, view);
        QCOMPARE(openedPath, path);
        QCOMPARE(int(opener.LastView()), view);
        // Init forgets the last opened view, so LastView goes back to NoView.
        opener.Init();
        QCOMPARE(opener.LastView(), CDescriptionOpener::NoView);
    }

    void copyWindowsUseTheCopyEditDialog()
    {
        TestMessageBoxes boxes;
        // The callback for registering views does nothing here, as this test needs only the hooks
        // that InstallCopies sets.
        InstallCopies([](int, CDocTemplate::ViewFactory) {});
        const CopiesWindowHooks& hooks = CopiesHooks();
        QVERIFY(hooks.editCopies);
        QVERIFY(hooks.editWithdrawnCopies);
        // With no database here the copy edit dialog of several copies cannot read its lists: it says so
        // and does not open, so nothing is written back.
        QVERIFY(!hooks.editCopies(nullptr, -1, {4, 5}, false));
        QVERIFY(!hooks.editWithdrawnCopies(nullptr, -1, {4, 5}, {"7", "8"}));
        // One message for each of the two calls, as both stop at the same reading step.
        QCOMPARE(boxes.texts(), QStringList(2, "Nie udało się odczytać listy ksiąg inwentarzowych.\n\nBrak połączenia z bazą danych"));
        QVERIFY(!QApplication::activeModalWidget());
        boxes.clear();

        // The loan card's issue information (an issue that cannot be read is not shown empty) and the
        // bank statement's quick look.
        QVERIFY(CKarWyp::s_showIssue);
        CKarWyp::s_showIssue(nullptr, 3);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(boxes.count(), 1);
        QVERIFY(boxes.texts().first().startsWith("Nie udało się odczytać danych egzemplarza. Egzemplarz nie zostanie otwarty do edycji."));
        boxes.clear();
        QVERIFY(StatementRefresh::Instance().showBankDescription);
        QTimer::singleShot(0, [] {
            auto* dlg = qobject_cast<CDescriptionTextDlg*>(QApplication::activeModalWidget());
            QVERIFY(dlg && dlg->m_bViewOnly);
            dlg->reject();
        });
        StatementRefresh::Instance().showBankDescription(9, nullptr);
        // The hook is a static member and would otherwise stay set after this test.
        CKarWyp::s_showIssue = nullptr;
    }

    void addingToAStatementWithoutOneAsksForIt()
    {
        TestMessageBoxes boxes;
        // The application object must exist before the hooks run: it holds the selected statement,
        // checked below to have record number 0, and later the connection for the card.
        CVEY2000App app;
        InstallCopies([](int, CDocTemplate::ViewFactory) {});
        QVERIFY(DescriptionViewServices().add);
        QCOMPARE(app.m_selectedStatement.GetRecordId(), 0);
        // No statement record: the choice comes first; cancelling it, or the new statement's dialog, adds nothing.
        int choices = 0;
        QTimer::singleShot(0, [&choices] {
            auto* dlg = qobject_cast<CStatementChoiceDlg*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            ++choices;
            dlg->reject();
        });
        QVERIFY(!DescriptionViewServices().add(nullptr, 5));
        bool editShown = false;
        // The inner timer is started before accept(), so it fires once the choice has given way to
        // the dialog for a new statement.
        QTimer::singleShot(0, [&choices, &editShown] {
            auto* dlg = qobject_cast<CStatementChoiceDlg*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            ++choices;
            dlg->CreateButton()->setChecked(true);
            dlg->CreateButton()->click();
            QTimer::singleShot(0, [&editShown] {
                auto* edit = qobject_cast<CStatementEditDlg*>(QApplication::activeModalWidget());
                editShown = edit != nullptr;
                if (edit)
                    edit->reject();
            });
            dlg->accept();
        });
        QVERIFY(!DescriptionViewServices().add(nullptr, 5));
        // A check that fails in a timer leaves only its lambda, so the counter and the flag prove
        // that the dialogs really appeared, one choice for each add call.
        QCOMPARE(choices, 2);
        QVERIFY(editShown);
        // A notice that a statement changed elsewhere reaches the card views.
        int asked = 0;
        // Replaces the lookup with a counter that reports no statement holding the description, so
        // each query by the card can be seen.
        DescriptionViewServices().contains = [&asked](int) {
            ++asked;
            return 0;
        };
        COpisShowKartaForm card(nullptr, &VeyApp().m_mainConnection, 0);
        card.show();
        // Set back to zero because creating and showing the card may already have asked; only the
        // query caused by the signal is to count.
        asked = 0;
        emit StatementRefresh::Instance().refreshDescriptionCard(1, 5);
        QCOMPARE(asked, 1);
        QVERIFY(card.AddButton()->isEnabled());
        // Empties the shell services again at the end of the test.
        FrameServices() = MainFrameServices();
    }
};

// Provides main() with a QApplication; the .moc include after it belongs to the Q_OBJECT class
// defined above.
QTEST_MAIN(TestEditorWiring)
#include "tst_editor_wiring.moc"
