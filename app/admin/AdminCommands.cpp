/*
 * Carries out the main window's maintenance commands, reaching the rest of the program through a
 * table of replaceable hooks that is filled with defaults on first use. Both ways into a restore
 * close the main connection, run the wizard hook and end in ReconnectAndCheck, which opens the
 * connection again and decides whether the program restarts. Hiding and deleting the bank's cards
 * share one routine that counts, asks, acts and logs. The ordering module stays loaded after its
 * command returns, and its handle passes to the caller, who must hand it back for release.
 */
#include "AdminCommands.h"

#include "db/AppContext.h"
#include "db/AppPaths.h"
#include "CBankCards.h"
#include "db/CDatabaseCheck.h"
#include "app/startup/CVEY2000App.h"
#include "db/Logger.h"
#include "db/VeyMessageBox.h"

#include <QApplication>
#include <QCursor>
#include <QDir>

#include <dlfcn.h>

namespace {

Logger MainLog()
{
    return Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"));
}

// The defaults look up the application object when they are called, not here, so the table may be
// built before that object exists. Without it they give answers that let a command go on: windows
// closed, state 0, version 1, administrator yes.
AdminServicesHooks MakeDefaults()
{
    AdminServicesHooks h;
    // Stands in until a real wizard is installed. Its false counts as "not restored", so the
    // restore command still reconnects but does not restart.
    h.runRestoreWizard = [](QWidget*, const RestoreParameters*) {
        VeyMessageBox(QStringLiteral("Kreator odtwarzania bazy danych nie jest dostępny."), Vey::MB_OK | Vey::MB_ICONERROR);
        return false;
    };
    h.closeAllChildWindows = [](const QString& question) {
        return !CVEY2000App::Instance() || CVEY2000App::Instance()->CloseAllChildWindows(question);
    };
    h.showSqlError = [](const QString& text) { VeyMessageBox(text, Vey::MB_OK | Vey::MB_ICONERROR, QStringLiteral("Błąd")); };
    h.checkDatabaseState = [] { return CVEY2000App::Instance() ? CVEY2000App::Instance()->CheckDatabaseState() : 0; };
    // Mode 1: the check after a restore, not the start-up's.
    h.checkDatabaseVersion = [] { return CVEY2000App::Instance() ? CVEY2000App::Instance()->CheckDatabaseVersion(1) : 1; };
    h.restart = [] { VeyApp().Restart(); };
    h.runDatabaseRebuild = [] {
        if (CVEY2000App::Instance())
            CVEY2000App::Instance()->RunDatabaseRebuild(true, true, true, true);
    };
    h.isServerMachine = [] { return VeyApp().m_settings && VeyApp().m_settings->m_bServerMachine != 0; };
    h.isAdministrator = [] {
        const CVEY2000App* app = CVEY2000App::Instance();
        // In the single-user mode the one user is the administrator.
        return !app || !app->m_multiUser || app->m_isAdmin;
    };
    return h;
}

// After the wizard, restored or not: the connection again, the state and the version.
void ReconnectAndCheck(bool restored)
{
    AdminServicesHooks& s = AdminServices();
    CSQLConnection& main = VeyApp().m_mainConnection;
    // The login must be set before Open; without an application object the connection keeps the
    // one it has.
    if (const CVEY2000App* app = CVEY2000App::Instance())
        main.SetLogin(app->m_sqlUser, app->m_sqlPassword);
    // With no connection neither check can run, and no restart follows even when restored is true.
    if (!main.Open()) {
        VeyMessageBox(QStringLiteral("Nie udało się ponownie połączyć z bazą danych."), Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    if (s.checkDatabaseState)
        s.checkDatabaseState();
    const int version = s.checkDatabaseVersion ? s.checkDatabaseVersion() : 1;
    // Only a negative version is refused; 0 and above pass. Returning here also keeps the program
    // from restarting on a database it has just rejected.
    if (version < 0) {
        VeyMessageBox(QStringLiteral("Nieprawidłowa wersja bazy!\nPrzywróć poprzednią wersję bazy."), Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    if (restored) {
        VeyMessageBox(QStringLiteral("Program zostanie ponownie uruchomiony."), Vey::MB_OK | Vey::MB_ICONWARNING);
        if (s.restart)
            s.restart();
    }
}

using ZamowieniaFn = unsigned char (*)(int, const char*);
using PokazBladFn = void (*)(char*);

} // namespace

// Returns a reference to the one table, so a hook assigned by a caller stays in force for the rest
// of the run. A hook may also be emptied: calling an empty std::function throws, which is why the
// commands test a hook before using it.
AdminServicesHooks& AdminServices()
{
    static AdminServicesHooks hooks = MakeDefaults();
    return hooks;
}

namespace AdminCommands {

QString RestoreLockedText()
{
    return QStringLiteral("Funkcja odtwarzania bazy danych jest zablokowana\n\nOdblokowuje ją pole „Zezwól na odtworzenie "
                          "danych” na stronie „Archiwizacja” ustawień programu („Inne” › „Ustawienia...”), zatwierdzone "
                          "przyciskiem OK. Jedno odblokowanie pozwala na jedno odtworzenie.");
}

// The guards run from the cheapest to the one with consequences: the unlocking, then the machine
// and the user, then the question that closes the windows. The unlocking is used up only after all
// three, so a refusal at any of them leaves it for another attempt.
void RestoreDatabase(QWidget* owner)
{
    AdminServicesHooks& s = AdminServices();
    CProgramSettings* settings = VeyApp().m_settings;
    if (!settings || !settings->m_bRestoreAllowed) {
        VeyMessageBox(RestoreLockedText(), Vey::MB_OK | Vey::MB_ICONINFORMATION);
        return;
    }
    // An empty hook counts as "no" here and refuses the restore, whereas an empty
    // closeAllChildWindows below merely skips the question.
    if (!(s.isServerMachine && s.isServerMachine()) || !(s.isAdministrator && s.isAdministrator())) {
        VeyMessageBox(QStringLiteral("Odtwarzanie bazy danych może wykonać tylko Administrator programu na komputerze "
                                     "z serwerem bazy danych."),
                      Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    if (s.closeAllChildWindows
        && !s.closeAllChildWindows(QStringLiteral("Uwaga! Przed operacją odtwarzania bazy danych wszystkie okna zostaną "
                                                  "zamknięte.\n\nCzy kontynuować ?")))
        return;
    // The restore starts here: every restore needs the unlocking anew.
    settings->m_bRestoreAllowed = 0;
    // The program's own session must not stay on the database while the wizard works on it;
    // ReconnectAndCheck at the end opens it again.
    VeyApp().m_mainConnection.Close();
    // A copy, because the wizard may change the folder in params; comparing the two afterwards
    // shows whether there is a new one to store.
    const QString fastPath = settings->m_strFastPath;

    RestoreParameters params;
    params.fastBackupFolder = fastPath;
    params.localArchiveFolder = VeyApp().GetProfileString(QStringLiteral("Archiwizacja"), QStringLiteral("LocalPath"));
    // Without an application object these three stay empty, while the names and versions preset in
    // RestoreParameters still reach the wizard.
    if (const CVEY2000App* app = CVEY2000App::Instance()) {
        params.databaseName = app->m_mainDbName;
        params.sqlUser = app->m_sqlUser;
        params.sqlPassword = app->m_sqlPassword;
    }
    params.tempFolder = VeyPaths::WorkingSubfolder(QStringLiteral("TEMP")) + QLatin1Char('/');
    const bool restored = s.runRestoreWizard && s.runRestoreWizard(owner, &params);
    // The new folder is kept only after a successful restore; one chosen in a cancelled or failed
    // wizard is dropped.
    if (restored && params.fastBackupFolder != fastPath)
        settings->SetFastPath(params.fastBackupFolder);
    // Called after a failure too, since the connection was closed above and the program needs it
    // back.
    ReconnectAndCheck(restored);
}

// The wizard gets neither owner nor parameters, and its answer is ignored: passing true asks for
// the restart, which follows once the database opens and its version is not negative.
void RestoreAfterConversionError()
{
    AdminServicesHooks& s = AdminServices();
    VeyApp().m_mainConnection.Close();
    if (s.runRestoreWizard)
        s.runRestoreWizard(nullptr, nullptr);
    // Restored or not, the program starts again on the database it finds.
    ReconnectAndCheck(true);
}

void CheckDatabase(QWidget* owner)
{
    Q_UNUSED(owner);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString report;
    const CDatabaseCheck::Result result = CDatabaseCheck::Run(&VeyApp().m_mainConnection, report);
    // Taken off before any message box, so that the user does not answer it under the wait cursor.
    // Qt stacks override cursors, so each set needs exactly one restore.
    QApplication::restoreOverrideCursor();
    switch (result) {
    case CDatabaseCheck::Consistent:
        VeyMessageBox(QStringLiteral("Operacja sprawdzania bazy zakończyła się sukcesem!"), Vey::MB_OK | Vey::MB_ICONINFORMATION);
        break;
    // Corrupt means the check ran and found errors, CheckFailed that it could not be carried out.
    // Either way the short verdict comes first and the report text follows through the hook.
    case CDatabaseCheck::Corrupt:
        VeyMessageBox(QStringLiteral("UWAGA! Baza zawiera błędy!"), Vey::MB_OK | Vey::MB_ICONERROR);
        if (AdminServices().showSqlError)
            AdminServices().showSqlError(report);
        break;
    case CDatabaseCheck::CheckFailed:
        VeyMessageBox(QStringLiteral("Nie można przeprowadzić sprawdzenia bazy!"), Vey::MB_OK | Vey::MB_ICONERROR);
        if (AdminServices().showSqlError)
            AdminServices().showSqlError(report);
        break;
    }
}

QString ServerNameRepairText()
{
    return QStringLiteral("Poprawa nazwy serwera SQL nie jest potrzebna.\r\n\r\nSerwer bazy danych PostgreSQL nie zapamiętuje "
                          "nazwy komputera, na którym działa: po zmianie nazwy komputera nie ma czego poprawiać. "
                          "Stacje robocze łączą się z serwerem według adresu zapisanego w źródle danych ODBC.");
}

void RepairServerName()
{
    VeyMessageBox(ServerNameRepairText(), Vey::MB_OK | Vey::MB_ICONINFORMATION);
}

void ConfirmDatabaseRebuild()
{
    const QString question = QStringLiteral(
        "UWAGA! \r\nOdbudowa indeksów bazy jest zalecana w przypadku podwójnych haseł i/lub niemożliwość ich usunięcia. "
        "\r\nSzczegółowa informacja znajduje się w podręczniku programu (rozdział 9). \r\nPrzed "
        "wykonywaniem przebudowy indeksów jest zalecane zrobienie archiwum bazy! \r\nCzy na pewno chcesz przeprowadzić "
        "odbudowę indeksów bazy?");
    // Any answer but Yes leaves the database untouched.
    if (VeyMessageBox(question, Vey::MB_YESNO | Vey::MB_ICONWARNING) != Vey::IDYES)
        return;
    if (AdminServices().runDatabaseRebuild)
        AdminServices().runDatabaseRebuild();
}

void RepositoryDatabase()
{
    VeyMessageBox(QStringLiteral("Musisz utworzyć bazę ręcznie"));
}

// Null comes back only when the library or one of its two functions cannot be loaded, and the
// library is then already closed. A listing that fails still returns the handle, because the
// module stays loaded and has to be released by the caller.
void* ShowOrderingModuleOrders(const QString& modulePath)
{
    const QString path = modulePath.isEmpty() ? CVEY2000App::OrderingModulePath() : modulePath;
    // RTLD_NOW resolves the module's undefined functions at once, so a missing one fails here and
    // not in the middle of a call; RTLD_LOCAL keeps its symbols from being used by libraries
    // loaded later.
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        VeyMessageBox(QStringLiteral("Nie można załadować Biblioteki dll!"), Vey::MB_OK | Vey::MB_ICONERROR, QStringLiteral("Błąd"));
        return nullptr;
    }
    // Looked up before the list function, so that the means of fetching an error text is at hand
    // when the list fails.
    auto showError = reinterpret_cast<PokazBladFn>(dlsym(handle, "PokazBlad"));
    if (!showError) {
        VeyMessageBox(QStringLiteral("Bład podczas ładowania f-cji pb!"), Vey::MB_OK | Vey::MB_ICONERROR);
        dlclose(handle);
        return nullptr;
    }
    auto orders = reinterpret_cast<ZamowieniaFn>(dlsym(handle, "Zamowienia"));
    if (!orders) {
        VeyMessageBox(QStringLiteral("Bład podczas ładowania f-cji Zamowienia!"), Vey::MB_OK | Vey::MB_ICONERROR);
        dlclose(handle);
        return nullptr;
    }
    // Zero means failure; the reason is then fetched through showError.
    if (!orders(0, "VEY2000")) {
        char buffer[2048] = {};
        showError(buffer);
        // Ends the text at the buffer's last byte at the latest, so fromUtf8 reads no more than
        // 2047 bytes.
        buffer[sizeof buffer - 1] = '\0';
        VeyMessageBox(QString::fromUtf8(buffer), Vey::MB_OK | Vey::MB_ICONERROR);
    }
    // The module's window may still be open: the module asks to be released when it closes.
    return handle;
}

// Null is accepted, so the result of a failed ShowOrderingModuleOrders can be passed on unchecked.
// The system counts loads: every successful dlopen of the module needs its own dlclose before it
// is unloaded.
void ReleaseOrderingModule(void* handle)
{
    if (handle)
        dlclose(handle);
}

namespace {

// The mode picks the texts here and is passed on to both the count and the work, so the number in
// the question is counted for the operation that follows.
void BankCards(CBankCards::Mode mode)
{
    const bool hide = mode == CBankCards::Hide;
    CSQLConnection* bank = &VeyApp().m_bankConnection;
    const int count = CBankCards::CountCards(bank, -1, mode);
    // Zero or less ends the command, so the question below always names a positive number.
    if (count <= 0) {
        VeyMessageBox(hide ? QStringLiteral("W banku opisów nie ma opisów kartotekowych do usunięcia!")
                           : QStringLiteral("W banku opisów nie ma opisów kartotekowych do skasowania!"),
                      Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    const QString question =
        hide ? QStringLiteral("Czy jesteś pewien, że chcesz usunąć wszystkie opisy \nkartotekowe (BZCZ) z banku opisów?\n\n"
                              "Operacja będzie dotyczyć %1 opisów.")
             : QStringLiteral("Czy jesteś pewien, że chcesz fizycznie skasować\nwszystkie opisy kartotekowe (BZCZ) z banku "
                              "opisów?\n\nOperacja będzie dotyczyć %1 opisów.");
    // The count fills %1: with 250 cards the last sentence reads "Operacja będzie dotyczyć 250
    // opisów."
    if (VeyMessageBox(question.arg(count), Vey::MB_YESNO | Vey::MB_ICONQUESTION) != Vey::IDYES)
        return;
    // Logging starts only after consent, so a refused command leaves no trace in the log.
    Logger log = MainLog();
    log.WriteLine(hide ? QStringLiteral("Usuwanie wszystkich opisów BZCZ z banku opisów rozpoczęte.")
                       : QStringLiteral("Kasowanie wszystkich opisów BZCZ z banku opisów rozpoczęte."));
    // A result other than 0 is written to the log between the start and end lines; the end line
    // follows in either case, so it marks the end of the work and not its success.
    const int result = CBankCards::HideAllCards(bank, mode);
    if (result != 0)
        log.WriteLine(QStringLiteral("vey_bank_usun_opis: %1").arg(result));
    log.WriteLine(hide ? QStringLiteral("Usuwanie wszystkich opisów BZCZ z banku opisów zakończone.")
                       : QStringLiteral("Kasowanie wszystkich opisów BZCZ z banku opisów zakończone."));
}

} // namespace

void HideBankCards()
{
    BankCards(CBankCards::Hide);
}

void DeleteBankCards()
{
    BankCards(CBankCards::Delete);
}

} // namespace AdminCommands
