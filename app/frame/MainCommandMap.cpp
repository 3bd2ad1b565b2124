/*
 * Holds the command tables of the main window and the rules that adapt them to the current run.
 * The tables are constant and list conditional commands too; the rules take a command number and a
 * MainFrameConditions snapshot and decide whether it is offered, enabled or renamed. The rules
 * read nothing but their arguments, while FromApplication is the one place that gathers the state
 * from the application and the disk. A change in that state reaches the rules only through a new
 * snapshot.
 */
#include "MainCommandMap.h"

#include "app/startup/CVEY2000App.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Titles of the top-level menus, shared so that the first path element is the same text in all
// entries of one menu. The tables copy them on first use, so no table may be asked for from
// another source file's static initialiser, which could run before these strings are constructed.
const QString kUdost = QStringLiteral("&Udostępnianie");
const QString kPosz = QStringLiteral("Po&szukiwania");
const QString kOprac = QStringLiteral("&Opracowanie");
const QString kGrom = QStringLiteral("&Gromadzenie");
const QString kInne = QStringLiteral("&Inne");
const QString kPomoc = QStringLiteral("&Pomoc");

// Only the command and path are required; a key, prompt or tooltip left out becomes an empty
// string. To give a prompt without a key, an entry passes {} in the key's place.
MainMenuEntry E(int command, QStringList path, QString key = QString(), QString prompt = QString(),
                QString tooltip = QString())
{
    return MainMenuEntry{command, std::move(path), std::move(key), std::move(prompt), std::move(tooltip)};
}

// The argument holds only the submenus. The empty string added here takes the place of the entry's
// own text, so a separator's path has the same shape as a command's: {kPomoc} becomes {kPomoc,
// ""}, and the last element can be dropped in both cases to find the menu.
MainMenuEntry Sep(QStringList menu)
{
    menu << QString();
    return MainMenuEntry{0, std::move(menu), {}, {}, {}};
}

} // namespace

const QList<MainMenuEntry>& MainMenuEntries()
{
    // Filled on the first call and never changed afterwards, so references and entry pointers
    // taken from it stay valid until the program ends.
    static const QList<MainMenuEntry> entries = [] {
        // Submenu titles used by several entries are kept in one variable each, because an entry
        // names its submenu only by text. A different spelling in one entry, even of the & mark,
        // would be a different path.
        const QString stat = QStringLiteral("&Statystyka");
        const QString slown = QStringLiteral("Słowniki");
        const QString stats = QStringLiteral("&Statystyki");
        const QString wart = QStringLiteral("&Wartość zbiorów");
        const QString skon = QStringLiteral("&Skontrum");
        const QString arch = QStringLiteral("&Archiwizacja");
        const QString imp = QStringLiteral("&Import");
        const QString bank = QStringLiteral("&Bank opisów");
        const QString bzcz = QStringLiteral("&Opisy BZCZ");
        const QString adm = QStringLiteral("A&dministracja");
        const QString users = QStringLiteral("Użytkownicy");
        const QString maker = QStringLiteral("&Korfin");
        // The order here is the menu order, so a separator stands exactly where it is listed, as
        // the one before "&Wyjście". The path length gives the depth: CMD_STOCKTAKING_REOPEN has
        // four elements, three nested menus and then its own text. Entries that depend on the run
        // are listed unconditionally and have to be filtered with IsOffered. F6 is missing from
        // the run of function keys because it belongs to CMD_NEW_DESCRIPTION in ExtraCommands.
        return QList<MainMenuEntry>{
            E(CMD_READERS_LIST, {kUdost, QStringLiteral("&Lista czytelników")}, QStringLiteral("F2"),
              QStringLiteral("Lista czytelników")),
            E(CMD_REPOSITORY, {kUdost, QStringLiteral("&Centralne repozytorium")}, {},
              QStringLiteral("Centralne repozytorium czytelników")),
            E(CMD_BOOK_CARDS_NUMBER, {kUdost, QStringLiteral("&Karty książek"), QStringLiteral("&Numery inwentarzowe")}),
            E(CMD_BOOK_CARDS_CATALOGUE, {kUdost, QStringLiteral("&Karty książek"), QStringLiteral("&Katalog alfabetyczny")}),
            E(CMD_RESERVATIONS, {kUdost, QStringLiteral("Lista &zamówionych")}, {},
              QStringLiteral("Lista zamówionych pozycji")),
            E(CMD_PELIK_ORDERS, {kUdost, QStringLiteral("Lista &zamówionych z programu Pelik")}, {},
              QStringLiteral("Lista zamówień z programu \"Pelik\"")),
            E(CMD_LOANS_REPORT, {kUdost, QStringLiteral("Raport wypożyczeń")}),
            E(CMD_OVERDUE_REPORT, {kUdost, QStringLiteral("&Raport zaległości")}, {},
              QStringLiteral("Raport zaległości")),
            E(CMD_STATISTICS, {kUdost, stat, QStringLiteral("Statystyka")}, {}, QStringLiteral("Statystyka")),
            E(CMD_READING_ROOM, {kUdost, stat, QStringLiteral("Odwiedziny w czytelni")}, {},
              QStringLiteral("Odwiedziny w czytelni")),
            Sep({kUdost}),
            E(CMD_APP_EXIT, {kUdost, QStringLiteral("&Wyjście")}),

            E(CMD_CATALOGUE, {kPosz, QStringLiteral("&Katalogi")}, QStringLiteral("F3"), QStringLiteral("Katalogi")),
            E(CMD_FREE_SEARCH, {kPosz, QStringLiteral("&Wyszukiwanie...")}, QStringLiteral("F4"),
              QStringLiteral("Wyszukiwanie swobodne")),
            E(CMD_STATEMENTS, {kPosz, QStringLiteral("&Zestawienia")}, QStringLiteral("F5"),
              QStringLiteral("Zestawienia bibliograficzne")),

            E(CMD_DESCRIPTIONS, {kOprac, QStringLiteral("&Opisy")}, {},
              QStringLiteral("Modyfikacje istniejących opisów bibliograficznych")),
            E(CMD_PERSONAL_HEADINGS, {kOprac, slown, QStringLiteral("Hasła formalne")}, {},
              QStringLiteral("Słownik haseł osobowych")),
            E(CMD_SUBJECT_HEADINGS, {kOprac, slown, QStringLiteral("Hasła przedmiotowe")}, {},
              QStringLiteral("Słownik haseł przedmiotowych")),
            E(CMD_SERIES, {kOprac, slown, QStringLiteral("Tytuły serii")}),
            E(CMD_PUBLISHERS, {kOprac, slown, QStringLiteral("Słownik wydawców")}, {},
              QStringLiteral("Słownik wydawców")),
            E(CMD_PLACES, {kOprac, slown, QStringLiteral("Słownik miejsc wydań")}, {},
              QStringLiteral("Słownik miejsc wydań")),
            E(CMD_RESPONSIBILITY, {kOprac, slown, QStringLiteral("Słownik oznaczeń odpowiedzialności")}, {},
              QStringLiteral("Słownik oznaczeń odpowiedzialności")),
            E(CMD_COLLECTION_STRUCTURE, {kOprac, stats, QStringLiteral("Struktura księgozbioru")}),
            E(CMD_DESCRIPTION_COUNT, {kOprac, stats, QStringLiteral("Ilość opisów")}),

            E(CMD_INVENTORY_BOOKS, {kGrom, QStringLiteral("&Księgi inwentarzowe")}, QStringLiteral("F7"),
              QStringLiteral("Prezentacja księgi inwentarzowej")),
            E(CMD_ACCESSIONS, {kGrom, QStringLiteral("Akcesja czasopism")}),
            E(CMD_ACQUISITIONS_PRINT, {kGrom, QStringLiteral("Wydruk &nabytków...")}),
            E(CMD_VALUE_COLLECTION, {kGrom, wart, QStringLiteral("&Księgozbiór")}),
            E(CMD_VALUE_LOSSES, {kGrom, wart, QStringLiteral("&Ubytki")}),
            E(CMD_WITHDRAWALS, {kGrom, QStringLiteral("&Ubytki")}, {}, QStringLiteral("Prezentacja ubytków")),
            E(CMD_BARCODES, {kGrom, QStringLiteral("Kody k&reskowe")}, {}, QStringLiteral("Kody kreskowe")),
            E(CMD_STOCKTAKING_START, {kGrom, skon, QStringLiteral("&Rozpoczęcie skontrum")}, {},
              QStringLiteral("Rozpoczęcie skontrum")),
            E(CMD_STOCKTAKING_INVENTORY, {kGrom, skon, QStringLiteral("&Inwentaryzacja")}, {},
              QStringLiteral("Inwentaryzacja")),
            E(CMD_STOCKTAKING_END, {kGrom, skon, QStringLiteral("&Zakończenie skontrum")}, {},
              QStringLiteral("Zakończenie skontrum")),
            E(CMD_STOCKTAKING_REPORTS, {kGrom, skon, QStringLiteral("R&aporty")}, {},
              QStringLiteral("Raporty inwentaryzacyjne")),
            E(CMD_STOCKTAKING_REOPEN,
              {kGrom, skon, QStringLiteral("Zaa&wansowane"), QStringLiteral("Anulowanie zamknięcia ostatniego skontrum")}),
            E(CMD_STOCKTAKING_HELP, {kGrom, skon, QStringLiteral("&Pomoc")}),

            E(CMD_BACKUP, {kInne, arch, QStringLiteral("&Składowanie danych")}, QStringLiteral("F8"),
              QStringLiteral("Składowanie kopii zapasowej bazy danych na dyskietkach")),
            E(CMD_RESTORE, {kInne, arch, QStringLiteral("&Odtwarzanie danych")}, {},
              QStringLiteral("Odtwarzanie zawartości bazy danych z kopii archiwalnej")),
            E(CMD_IMPORT, {kInne, imp, QStringLiteral("&Import danych bibliograficznych...")}, {},
              QStringLiteral("Importowanie danych")),
            E(CMD_IMPORT_ISO2709, {kInne, imp, QStringLiteral("I&mport danych w formacie ISO 2709...")}),
            E(CMD_IMPORT_INTERNET, {kInne, imp, QStringLiteral("Import danych z i&nternetu...")}, {},
              QStringLiteral("Import danych z internetu")),
            E(CMD_IMPORT_READERS, {kInne, imp, QStringLiteral("Import &czytelników")}),
            E(CMD_EXPORT, {kInne, QStringLiteral("&Eksport...")}, {}, QStringLiteral("Eksportowanie danych")),
            E(CMD_BANK_CATALOGUE, {kInne, bank, QStringLiteral("&Przeglądanie banku opisów")}, {},
              QStringLiteral("Przeglądanie banku opisów")),
            E(CMD_BANK_STATEMENTS, {kInne, bank, QStringLiteral("&Zestawienia w banku opisów")}, {},
              QStringLiteral("Zestawienia w banku opisów")),
            E(CMD_BANK_DELETE, {kInne, bank, QStringLiteral("&Usuwanie opisów banku księgozbioru...")}, {},
              QStringLiteral("Usuwanie opisów banku księgozbioru")),
            E(CMD_BANK_CARDS_TAKEOVER, {kInne, bank, bzcz, QStringLiteral("&Przejęcie wszystkich opisów BZCZ")}, {},
              QStringLiteral("Przejęcie wszystkich opisów BZCZ z banku opisów do bazy VEY2000")),
            E(CMD_BANK_CARDS_HIDE, {kInne, bank, bzcz, QStringLiteral("&Ukrycie wszystkich opisów BZCZ")}, {},
              QStringLiteral("Ukrycie wszystkich opisów kartotekowych z banku opisów")),
            E(CMD_BANK_CARDS_DELETE, {kInne, bank, bzcz, QStringLiteral("&Skasowanie wszystkich opisów BZCZ")}, {},
              QStringLiteral("Fizyczne skasowanie wszystkich opisów kartotekowych z banku opisów")),
            E(CMD_PROMOTION, {kInne, QStringLiteral("&Promocja")}),
            E(CMD_ADMIN_REBUILD, {kInne, adm, QStringLiteral("&Przebudowa indeksów bazy...")}),
            E(CMD_ADMIN_REPOSITORY, {kInne, adm, QStringLiteral("Centralne repozytorium czytelników")}),
            E(CMD_ADMIN_CHECK, {kInne, adm, QStringLiteral("Systemowe sprawdzenie bazy...")}),
            E(CMD_ADMIN_SERVER_NAME, {kInne, adm, QStringLiteral("Poprawa nazwy serwera SQL")}),
            E(CMD_USER_PASSWORD, {kInne, users, QStringLiteral("Zmień hasło...")}, {},
              QStringLiteral("Zmiana hasła aktualnie zalogowanego użytkownika")),
            E(CMD_USER_MANAGE, {kInne, users, QStringLiteral("Zarządzaj...")}, {},
              QStringLiteral("Zarządzanie użytkownikami")),
            E(CMD_USER_ADMINISTRATOR, {kInne, users, QStringLiteral("Zmień Administratora programu...")}, {},
              QStringLiteral("Zmiana Administratora programu")),
            E(CMD_SETTINGS, {kInne, QStringLiteral("&Ustawienia...")}, {}, QStringLiteral("Konfiguracja programu")),

            E(CMD_MANUAL, {kPomoc, QStringLiteral("Spis treści i indeks")}, QStringLiteral("F1"),
              QStringLiteral("Podręcznik programu VEY Lumetra")),
            E(CMD_HOME_PAGE, {kPomoc, maker, QStringLiteral("Strona &domowa")}),
            Sep({kPomoc}),
            E(CMD_APP_ABOUT, {kPomoc, QStringLiteral("&VEY Lumetra - informacje")}),
        };
    }();
    return entries;
}

// These entries have their own type and are not searched by FindMainMenuEntry, which returns null
// for a number such as 32846.
const QList<NewDescriptionEntry>& NewDescriptionMenu()
{
    static const QList<NewDescriptionEntry> entries = [] {
        const QString one = QStringLiteral("Jednoczęściowy lub wieloczęściowy na jednym poziomie");
        const QString two = QStringLiteral("Wieloczęściowy na dwóch poziomach");
        const QString book = QStringLiteral("Książka");
        const QString sound = QStringLiteral("Dokument dźwiękowy");
        const QString film = QStringLiteral("Dokument filmowy");
        const QString el = QStringLiteral("Dokument elektroniczny");
        const QString music = QStringLiteral("Druk muzyczny");
        const QString map = QStringLiteral("Dokument kartograficzny");
        const QString card = QStringLiteral("Kartoteka");
        // The last two numbers are the document type and variant, the pair that
        // createNewDescription takes. For types 1 to 5 and 8, variant 1 is a description on one
        // level and 2 one on two levels; type 6 uses variants 0 to 4 for the kinds of card, and
        // type 7 has only 0. Neither can be computed from the command number: 32857 is type 5,
        // variant 1, but the next number, 32858, is type 3, variant 2. The rows follow the menu,
        // which is why type 8 comes before 6 and 7.
        return QList<NewDescriptionEntry>{
            {32846, {book, QStringLiteral("Jednotomowa lub wielotomowa na jednym poziomie")}, 1, 1},
            {32847, {book, QStringLiteral("Wielotomowa na dwóch poziomach")}, 1, 2},
            {32850, {sound, one}, 2, 1},
            {32851, {sound, two}, 2, 2},
            {32855, {film, one}, 3, 1},
            {32858, {film, two}, 3, 2},
            {32856, {el, one}, 4, 1},
            {32859, {el, two}, 4, 2},
            {32857, {music, one}, 5, 1},
            {32860, {music, two}, 5, 2},
            {32924, {map, QStringLiteral("Jednotomowy lub wielotomowy na jednym poziomie")}, 8, 1},
            {32925, {map, QStringLiteral("Wielotomowy na dwóch poziomach")}, 8, 2},
            {32861, {card, QStringLiteral("Artykuł z czasopisma")}, 6, 0},
            {32862, {card, QStringLiteral("Rozdział (fragment) książki")}, 6, 1},
            {32863, {card, QStringLiteral("Odrębna praca")}, 6, 2},
            {32864, {card, QStringLiteral("Książka (całość)")}, 6, 3},
            {32865, {card, QStringLiteral("Inny materiał biblioteczny")}, 6, 4},
            {32845, {QStringLiteral("Czasopismo")}, 7, 0},
        };
    }();
    return entries;
}

// The popup entries have command numbers of their own, 32886 and 32887, apart from CMD_CATALOGUE
// and CMD_BANK_CATALOGUE in the main menu. A rule written for one number does not cover the other.
const QList<MainMenuEntry>& CataloguePopupMenu()
{
    static const QList<MainMenuEntry> entries{E(CMD_POPUP_CATALOGUE, {QStringLiteral("Katalog")}),
                                              E(CMD_POPUP_BANK_CATALOGUE, {QStringLiteral("Katalog banku")})};
    return entries;
}

// Built like the catalogue popup, with 32888 and 32889 beside the main menu's CMD_STATEMENTS and
// CMD_BANK_STATEMENTS.
const QList<MainMenuEntry>& StatementsPopupMenu()
{
    static const QList<MainMenuEntry> entries{E(CMD_POPUP_STATEMENTS, {QStringLiteral("Zestawienia")}),
                                              E(CMD_POPUP_BANK_STATEMENTS, {QStringLiteral("Zestawienia banku")})};
    return entries;
}

const QList<MainMenuEntry>& ExtraCommands()
{
    // The path here has a single element, the command's text, since no submenu leads to it.
    // CMD_NEW_DESCRIPTION is the one entry in these tables that carries a tooltip.
    static const QList<MainMenuEntry> entries{
        E(CMD_NEW_DESCRIPTION, {QStringLiteral("Nowy opis")}, QStringLiteral("F6"),
          QStringLiteral("Tworzenie nowego opisu bibliograficznego"), QStringLiteral("Nowy opis")),
        E(CMD_LINK_BANNER, {QStringLiteral("Przejdź do VEY DUV+")}),
        E(CMD_FILE_PRINT, {QStringLiteral("Drukuj")}, QStringLiteral("Ctrl+P")),
    };
    return entries;
}

const MainMenuEntry* FindMainMenuEntry(int command)
{
    // Searches the tables one after another and returns the first match, a pointer into a static
    // table that the caller must not delete. Separators are not skipped, so command 0 gives the
    // first separator of the main menu and not null; callers should pass real command numbers.
    for (const QList<MainMenuEntry>* table :
         {&MainMenuEntries(), &ExtraCommands(), &CataloguePopupMenu(), &StatementsPopupMenu()})
        for (const MainMenuEntry& e : *table)
            if (e.command == command)
                return &e;
    return nullptr;
}

// Takes a copy of the state at this moment. After a stocktaking is opened or closed, or the user
// mode changes, a new copy is needed before the rules give the new answer.
MainFrameConditions MainFrameConditions::FromApplication(const CVEY2000App& app)
{
    MainFrameConditions c;
    c.serverMachine = app.m_settings.m_bServerMachine != 0;
    c.adminSwitch = app.m_settings.m_bAdminSwitch != 0;
    // Only the value 1 turns this mode on, unlike the flags around it, where everything but 0
    // counts as true.
    c.virtualLibrary = app.m_settings.m_nVirtualLibrary == 1;
    c.multiUser = app.m_multiUser != 0;
    c.administrator = app.m_isAdmin != 0;
    c.repository = app.m_repositoryFlag != 0;
    // Looks at the disk on each call, so the answer can change between two snapshots of the same
    // run.
    c.orderingModule = QFileInfo::exists(CVEY2000App::OrderingModulePath());
    c.stocktakingOpen = app.m_settings.m_bStocktakingOpen != 0;
    c.stocktakingCount = app.m_settings.m_nStocktakingCount;
    return c;
}

// Both conditions are needed: the ADMIN switch on a workstation without the server gives false.
// IsOffered uses this same test for the four administration commands, so the submenu can neither
// appear empty nor be missing while its entries are offered.
bool MainCommandRules::AdministrationOffered(const MainFrameConditions& c)
{
    return c.adminSwitch && c.serverMachine;
}

bool MainCommandRules::IsOffered(int command, const MainFrameConditions& c)
{
    // Lists only the commands that depend on the run; all other numbers, unknown ones included,
    // count as offered. CMD_REPOSITORY follows the repository flag, while CMD_ADMIN_REPOSITORY
    // goes with the administration group whatever that flag says. CMD_USER_PASSWORD is left to the
    // default on purpose of its second role: outside the multi-user mode its text offers to turn
    // that mode on.
    switch (command) {
    case CMD_REPOSITORY: return c.repository;
    case CMD_PELIK_ORDERS: return c.orderingModule;
    case CMD_ADMIN_REBUILD:
    case CMD_ADMIN_REPOSITORY:
    case CMD_ADMIN_CHECK:
    case CMD_ADMIN_SERVER_NAME: return AdministrationOffered(c);
    case CMD_USER_MANAGE:
    case CMD_USER_ADMINISTRATOR: return c.multiUser && c.administrator;
    default: return true;
    }
}

bool MainCommandRules::IsEnabled(int command, const MainFrameConditions& c)
{
    // A command that is not offered is never enabled, so callers need no separate check, and the
    // switch below deals only with commands that passed.
    if (!IsOffered(command, c))
        return false;
    // Backup and restore stay visible on other workstations but can be used only on the server
    // machine. The stocktaking commands follow the open flag and the count: closed with count 0
    // allows only the start; closed with count 2 allows the start and the reopening; open allows
    // the inventory and the end. Reports and help are not restricted.
    switch (command) {
    case CMD_BACKUP:
    case CMD_RESTORE: return c.serverMachine;
    case CMD_STOCKTAKING_START: return !c.stocktakingOpen;
    case CMD_STOCKTAKING_INVENTORY:
    case CMD_STOCKTAKING_END: return c.stocktakingOpen;
    case CMD_STOCKTAKING_REOPEN: return c.stocktakingCount > 0 && !c.stocktakingOpen;
    default: return true;
    }
}

bool MainCommandRules::IsOnToolbar(int command, const MainFrameConditions& c)
{
    // The backup button is left out where the server is not on this machine, while its menu entry
    // is only disabled there. True for another command means no objection to a button, not that
    // one exists or that the command is offered.
    if (command == CMD_BACKUP)
        return c.serverMachine;
    return true;
}

QString MainCommandRules::MenuText(int command, const MainFrameConditions& c, const QString& text)
{
    // With one user there is no password to change, so the same command number is shown as turning
    // on the multi-user mode. The handler of the command has to tell the two cases apart by the
    // same flag.
    if (command == CMD_USER_PASSWORD && !c.multiUser)
        return QStringLiteral("Włącz tryb wielu użytkowników");
    return text;
}

QString MainCommandRules::Caption(const MainFrameConditions& c, const QString& programVersion)
{
    QString caption = c.virtualLibrary ? QStringLiteral("Aplikacja wirtualnej biblioteki (%wersja%)")
                                       : QStringLiteral("VEY Lumetra 2023 (%wersja%)");
    // Both titles carry the same placeholder, so one replacement serves either: version "1.2"
    // gives "VEY Lumetra 2023 (1.2)". An empty version leaves the empty brackets in place.
    caption.replace(QStringLiteral("%wersja%"), programVersion);
    return caption;
}
