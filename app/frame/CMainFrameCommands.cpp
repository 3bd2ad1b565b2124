// The main window's command map: what each menu entry, key and button does.
#include "db/AppContext.h"
#include "CMainFrame.h"
#include "collection/StocktakingState.h"
#include "app/settings/CParamHost.h"
#include "app/settings/CParametrySheet.h"
#include "db/CSQLQuery.h"
#include "app/startup/CStageTwo.h"
#include "app/startup/CVEY2000App.h"
#include "MainFrameServices.h"
#include "browse/CSzukSwobForm.h"
#include "db/VeyMessageBox.h"

#include <QMdiSubWindow>

namespace {

// Shown by the three user handlers whenever a function of the login library can't be found. It is
// a narrow string, so each use decodes it with QString::fromUtf8.
const char* const kLoginLibraryError = "Bład podczas ładowania biblioteki \"atvey.dll\"!";

// Runs a service that takes no arguments, and does nothing when its hook is unset. The test
// matters because calling an empty std::function throws std::bad_function_call. Services with
// arguments or a result that counts are tested by their callers instead.
void Call(const std::function<void()>& service)
{
    if (service)
        service();
}

} // namespace

// Dispatches one command number to a service hook, a document window, a handler of the frame or
// the application object. A command whose hook is unset passes without a message. Popup commands
// share the case of their menu counterparts, so both must keep the same behaviour.
void CMainFrame::OnCommand(int command)
{
    MainFrameServices& s = FrameServices();
    switch (command) {
    // ---- lending desk ----
    case CMD_READERS_LIST: Call(s.openReadersList); break;
    case CMD_REPOSITORY: Call(s.openRepository); break;
    case CMD_BOOK_CARDS_NUMBER: Call(s.openBookCardsByNumber); break;
    case CMD_BOOK_CARDS_CATALOGUE: Call(s.openBookCardsByCatalogue); break;
    case CMD_RESERVATIONS: Call(s.openReservationsList); break;
    case CMD_PELIK_ORDERS: OnPelikOrders(); break;
    case CMD_LOANS_REPORT: Call(s.openLoansReport); break;
    case CMD_OVERDUE_REPORT: Call(s.openOverdueReport); break;
    case CMD_STATISTICS: Call(s.showStatistics); break;
    case CMD_READING_ROOM: Call(s.enterReadingRoomVisits); break;
    case CMD_APP_EXIT: close(); break;

    // ---- search ----
    case CMD_CATALOGUE:
    case CMD_POPUP_CATALOGUE:
        OpenOrActivate(DOC_CATALOGUE, QStringLiteral("Katalog"), CatalogueConfigName());
        break;
    case CMD_FREE_SEARCH: {
        // On the open search window the command asks the conditions again.
        CStageTwo* stage = CStageTwo::Of(&m_app);
        // Has to be read before OpenOrActivate, which may itself open the window and so hide the
        // difference. With no search window open this is false and the command only opens one; on
        // the next use it is true and the open window asks for its conditions again.
        const bool wasOpen = stage && stage->Template(DOC_FREE_SEARCH) && stage->Template(DOC_FREE_SEARCH)->HasOpenDocuments();
        QMdiSubWindow* child = OpenOrActivate(DOC_FREE_SEARCH, QStringLiteral("Wyszukiwanie swobodne"));
        // The condition groups as (wasOpen && child), so a failed activation gives null. The cast
        // also gives null when the child holds a widget of another class, and then nothing more is
        // asked.
        if (auto* search = wasOpen && child ? qobject_cast<CSzukSwobForm*>(child->widget()) : nullptr)
            search->AskConditionsAgain();
        break;
    }
    case CMD_STATEMENTS:
    case CMD_POPUP_STATEMENTS: OpenOnce(DOC_STATEMENTS, QStringLiteral("Zestawienia biblioteczne")); break;

    // ---- cataloguing ----
    case CMD_DESCRIPTIONS: OpenOnce(DOC_DESCRIPTION_LISTS, QStringLiteral("Lista opisów")); break;
    case CMD_PERSONAL_HEADINGS:
        OpenOrActivate(DOC_PERSONAL_HEADINGS, QStringLiteral("Słownik haseł formalnych"));
        break;
    case CMD_SUBJECT_HEADINGS:
        OpenOrActivate(DOC_SUBJECT_HEADINGS, QStringLiteral("Słownik haseł przedmiotowych"));
        break;
    case CMD_SERIES: OpenOrActivate(DOC_SERIES, QStringLiteral("Tytuły serii")); break;
    case CMD_PUBLISHERS: OpenOnce(DOC_PUBLISHERS, QStringLiteral("Słownik wydawców")); break;
    case CMD_PLACES: OpenOnce(DOC_PLACES, QStringLiteral("Słownik miejsc wydań")); break;
    case CMD_RESPONSIBILITY: OpenOnce(DOC_RESPONSIBILITY, QStringLiteral("Słownik oznaczeń odpowiedzialności")); break;
    case CMD_NEW_DESCRIPTION: OnNewDescription(); break;

    // ---- collection ----
    case CMD_INVENTORY_BOOKS:
        OpenOrActivate(DOC_INVENTORY_BOOKS, QStringLiteral("Księgi inwentarzowe - egzemplarze"), QStringLiteral("ZASOB"));
        break;
    case CMD_ACCESSIONS: OpenOnce(DOC_ACCESSIONS, QStringLiteral("Akcesja czasopism")); break;
    case CMD_ACQUISITIONS_PRINT: OnAcquisitionsPrint(); break;
    case CMD_VALUE_COLLECTION:
        // Tested here because Call passes no arguments. The same service handles both value
        // commands: 0 for the collection, 1 for the losses.
        if (s.collectionValue)
            s.collectionValue(0);
        break;
    case CMD_VALUE_LOSSES:
        if (s.collectionValue)
            s.collectionValue(1);
        break;
    case CMD_STOCKTAKING_START: OnStocktakingStart(); break;
    case CMD_STOCKTAKING_INVENTORY:
        // The third argument tells the stocktaking windows apart, since they share one document
        // kind: "0" here and after a reopening, "1" for the end, "2" for the reports, and none at
        // the start. A change to one of these strings must be matched where the document reads it.
        OpenNew(DOC_STOCKTAKING, QStringLiteral("Inwentaryzacja"), QStringLiteral("0"));
        break;
    case CMD_STOCKTAKING_END: OnStocktakingEnd(); break;
    case CMD_STOCKTAKING_REPORTS: OpenNew(DOC_STOCKTAKING, QStringLiteral("Raporty skontrum"), QStringLiteral("2")); break;
    case CMD_STOCKTAKING_REOPEN: OnStocktakingReopen(); break;
    case CMD_STOCKTAKING_HELP: OnStocktakingHelp(); break;

    // ---- other ----
    case CMD_BACKUP: m_app.RunBackupWizard(false); break;
    case CMD_RESTORE: OnRestoreDatabase(); break;
    case CMD_IMPORT: Call(s.importDescriptions); break;
    case CMD_IMPORT_ISO2709: OnImportIso2709(); break;
    case CMD_IMPORT_INTERNET: Call(s.importFromInternet); break;
    case CMD_IMPORT_READERS: Call(s.importReaders); break;
    case CMD_BANK_CATALOGUE:
    case CMD_POPUP_BANK_CATALOGUE:
        OpenOrActivate(DOC_BANK_CATALOGUE, QStringLiteral("Katalog banku opisów"), CatalogueConfigName());
        break;
    case CMD_BANK_STATEMENTS:
    case CMD_POPUP_BANK_STATEMENTS:
        OpenOrActivate(DOC_BANK_STATEMENTS, QStringLiteral("Zestawienia w katalogu banku opisów"), CatalogueConfigName());
        break;
    case CMD_BANK_DELETE: Call(s.deleteBankDescriptions); break;
    case CMD_BANK_CARDS_TAKEOVER: Call(s.takeOverBankCards); break;
    case CMD_BANK_CARDS_HIDE: OnBankCardsHide(); break;
    case CMD_BANK_CARDS_DELETE: OnBankCardsDelete(); break;
    case CMD_PROMOTION: Call(s.promotion); break;
    case CMD_ADMIN_REBUILD: OnAdminRebuild(); break;
    case CMD_ADMIN_REPOSITORY: m_app.OnRepositoryCreate(); break;
    case CMD_ADMIN_CHECK: OnAdminCheck(); break;
    case CMD_ADMIN_SERVER_NAME: OnAdminServerName(); break;
    case CMD_USER_PASSWORD: OnUserPassword(); break;
    case CMD_USER_MANAGE: OnUserManage(); break;
    case CMD_USER_ADMINISTRATOR: OnUserAdministrator(); break;
    case CMD_SETTINGS: OnSettings(); break;

    // ---- help, link and print ----
    case CMD_MANUAL: OnManual(); break;
    case CMD_HOME_PAGE: OnHomePage(); break;
    case CMD_LINK_BANNER: OnLinkBanner(); break;
    case CMD_FILE_PRINT: OnFilePrint(); break;

    // Numbers without a case above end up here. When the application has no CStageTwo object yet,
    // the command is dropped.
    default:
        // The application's own commands.
        if (CStageTwo* stage = CStageTwo::Of(&m_app))
            stage->OnAppCommand(command);
        break;
    }
}

// New description (32787): the document type first, then the editor or the search on the internet.
void CMainFrame::OnNewDescription()
{
    MainFrameServices& s = FrameServices();
    if (!s.chooseDocumentType)
        return;
    int way = 0, major = 0, variant = 0;
    // The service fills all three values by reference, and false abandons the command before any
    // of them is used. A way of 0 leads to the editor with major and variant, 1 to the internet
    // search, which ignores both, and other values to the error message.
    if (!s.chooseDocumentType(way, major, variant))
        return;
    if (way == 0) {
        OnNewDescriptionOfType(major, variant);
    } else if (way == 1) {
        QString title;
        QVariant search;
        // The search runs before a window is opened, so a missing or unsuccessful search leaves no
        // empty results window behind.
        if (!s.searchZ3950ForNew || !s.searchZ3950ForNew(title, search))
            return;
        QMdiSubWindow* child = OpenNew(DOC_Z3950_RESULTS, QStringLiteral("Szukanie w ..."));
        if (!child)
            return;
        // The window was opened under a provisional caption. The title from the search replaces it
        // on the MDI child and on the view inside, and only then is the search handed to the view.
        child->setWindowTitle(title);
        if (QWidget* view = child->widget()) {
            view->setWindowTitle(title);
            if (s.applyZ3950Search)
                s.applyZ3950Search(view, search);
        }
        UpdateFrameTitle();
    } else {
        VeyMessageBox(QStringLiteral("Błędny sposób tworzenia"));
    }
}

// Creates a description of a type already chosen, without asking. OnNewDescription uses it for way
// 0 with the values from its dialog.
void CMainFrame::OnNewDescriptionOfType(int majorType, int variant)
{
    if (FrameServices().createNewDescription)
        FrameServices().createNewDescription(majorType, variant);
}

// Stocktaking start (32872): the start dialog; OK opens the stocktaking window.
void CMainFrame::OnStocktakingStart()
{
    MainFrameServices& s = FrameServices();
    if (!s.startStocktaking || !s.startStocktaking())
        return;
    // The flag is set and the window opened before UpdateCommandStates, so the commands are
    // re-evaluated against the new state.
    m_app.m_settings.m_bStocktakingOpen = 1;
    OpenNew(DOC_STOCKTAKING, QStringLiteral("Rozpoczęcie skontrum"));
    UpdateCommandStates();
}

// Stocktaking end (32874): another workstation may have closed it meanwhile.
void CMainFrame::OnStocktakingEnd()
{
    // The state is read through the main connection instead of trusting m_bStocktakingOpen, which
    // only this running program keeps. A negative value ends the command with the flag unchanged,
    // 0 means already closed, and 1 or more opens the closing window.
    const int open = StocktakingState::GetParamInt(VeyApp().m_mainConnection);
    if (open < 0)
        return;
    if (open >= 1) {
        OpenNew(DOC_STOCKTAKING, QStringLiteral("Skontrum - zakończenie"), QStringLiteral("1"));
    } else {
        VeyMessageBox(QStringLiteral("Skontrum zostało zakończone"));
        // Brings the local flag into line with the database. In the branch above the flag stays as
        // it is, because opening the window does not yet close the stocktaking.
        m_app.m_settings.m_bStocktakingOpen = 0;
    }
    UpdateCommandStates();
}

// Reopening the last closed stocktaking (32884).
void CMainFrame::OnStocktakingReopen()
{
    MainFrameServices& s = FrameServices();
    // Checked before the question, so the user is not asked to confirm something that cannot be
    // carried out.
    if (!s.reopenLastStocktaking)
        return;
    if (VeyMessageBox(QStringLiteral("Uwaga!\n\nCzy otworzyć ostatnie zamknięte skontrum?"),
                      Vey::MB_YESNO | Vey::MB_ICONINFORMATION) != Vey::IDYES)
        return;
    // Only 0 counts as success and changes the flag. The codes 1 to 3 each show a message ending
    // in the same number, and any other value passes silently; the command states are refreshed in
    // every case.
    switch (s.reopenLastStocktaking()) {
    case 0:
        m_app.m_settings.m_bStocktakingOpen = 1;
        OpenNew(DOC_STOCKTAKING, QStringLiteral("Inwentaryzacja"), QStringLiteral("0"));
        break;
    case 1:
        VeyMessageBox(QStringLiteral("Błąd operacji przywrócenia skontrum. (1)"), Vey::MB_OK | Vey::MB_ICONERROR);
        break;
    case 2: VeyMessageBox(QStringLiteral("Brak skontrum w bazie. (2)"), Vey::MB_OK | Vey::MB_ICONERROR); break;
    case 3:
        VeyMessageBox(QStringLiteral("W bazie jest już otwarte skontrum. (3)"), Vey::MB_OK | Vey::MB_ICONERROR);
        break;
    default: break;
    }
    UpdateCommandStates();
}

// ---- users: the login library ----

// "Zarządzaj..." (32931): the user-management sheet; 2 means the multi-user mode was switched off.
void CMainFrame::OnUserManage()
{
    // The function is looked up by name on each use and arrives as an untyped address. The
    // compiler cannot check the cast, so AtveyMUFn must match the library's real signature; the
    // same holds for the other lookups below.
    auto mu = reinterpret_cast<AtveyMUFn>(m_app.m_login.Symbol("MU"));
    if (!mu) {
        VeyMessageBox(QString::fromUtf8(kLoginLibraryError), Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    if (mu() == 2)
        VeyApp().Restart();
}

// 32932: the password change in the multi-user mode, else switching the mode on.
void CMainFrame::OnUserPassword()
{
    // One command serves two purposes, chosen by the current mode. With the multi-user mode on,
    // the password function gets the current user's number and the program goes on running;
    // otherwise the mode is switched on, which needs a restart.
    if (m_app.m_multiUser) {
        auto pc = reinterpret_cast<AtveyPCFn>(m_app.m_login.Symbol("PC"));
        if (!pc) {
            VeyMessageBox(QString::fromUtf8(kLoginLibraryError), Vey::MB_OK | Vey::MB_ICONERROR);
            return;
        }
        pc(m_app.m_userId);
        return;
    }
    auto wm = reinterpret_cast<AtveyWMFn>(m_app.m_login.Symbol("WM"));
    if (!wm) {
        VeyMessageBox(QString::fromUtf8(kLoginLibraryError), Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    // Any non-zero result restarts the program, while 0 leaves it running in the present mode with
    // a message.
    if (wm())
        VeyApp().Restart();
    else
        VeyMessageBox(QStringLiteral("Tryb wielu użytkowników nie został włączony!"), Vey::MB_OK | Vey::MB_ICONERROR);
}

// "Zmień Administratora programu..." (32933).
void CMainFrame::OnUserAdministrator()
{
    auto ca = reinterpret_cast<AtveyCAFn>(m_app.m_login.Symbol("CA"));
    if (!ca) {
        VeyMessageBox(QString::fromUtf8(kLoginLibraryError), Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    // A zero result ends the command without a message. Otherwise the user is told first, because
    // the restart follows as soon as the box is closed.
    if (ca(m_app.m_userId)) {
        VeyMessageBox(QStringLiteral("Program zostanie ponownie uruchomiony."), Vey::MB_OK | Vey::MB_ICONINFORMATION);
        VeyApp().Restart();
    }
}

// "&Ustawienia..." (32781): the settings sheet with the program's settings host. The circulation lists,
// the inventory-book and quick-archive dialogs and the card-reader thread come with their subsystems,
// which set their hooks on it at start-up.
void CMainFrame::OnSettings()
{
    CParametrySheet::RunSettingsCommand(SettingsHost(), this);
}
