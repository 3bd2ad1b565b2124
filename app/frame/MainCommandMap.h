#pragma once
// The vocabulary of the main window: every command of its menus, toolbars and keys with its menu
// place, key, prompt and tooltip, and the rules that decide which commands the window offers and which
// of them are enabled. Plain data and functions: the main frame builds its menus from them, and tests
// check the rules without a screen.

#include <QList>
#include <QString>
#include <QStringList>

class CVEY2000App;

// Command numbers of the main window.
enum MainCommand : int {
    // "&Udostępnianie"
    CMD_READERS_LIST = 32786,
    CMD_REPOSITORY = 32938,
    CMD_BOOK_CARDS_NUMBER = 32794,
    CMD_BOOK_CARDS_CATALOGUE = 32797,
    CMD_RESERVATIONS = 32906,
    CMD_PELIK_ORDERS = 32935,
    CMD_LOANS_REPORT = 32926,
    CMD_OVERDUE_REPORT = 32804,
    CMD_STATISTICS = 32907,
    CMD_READING_ROOM = 32908,
    CMD_APP_EXIT = 57665,
    // "Po&szukiwania"
    CMD_CATALOGUE = 32772,
    CMD_FREE_SEARCH = 32820,
    CMD_STATEMENTS = 32773,
    // "&Opracowanie"
    CMD_DESCRIPTIONS = 32788,
    CMD_PERSONAL_HEADINGS = 32807,
    CMD_SUBJECT_HEADINGS = 32808,
    CMD_SERIES = 32929,
    CMD_PUBLISHERS = 32909,
    CMD_PLACES = 32910,
    CMD_RESPONSIBILITY = 32911,
    CMD_COLLECTION_STRUCTURE = 32834,
    CMD_DESCRIPTION_COUNT = 32835,
    // "&Gromadzenie"
    CMD_INVENTORY_BOOKS = 32819,
    CMD_ACCESSIONS = 32893,
    CMD_ACQUISITIONS_PRINT = 32870,
    CMD_VALUE_COLLECTION = 32812,
    CMD_VALUE_LOSSES = 32885,
    CMD_WITHDRAWALS = 32814,
    CMD_BARCODES = 32818,
    CMD_STOCKTAKING_START = 32872,
    CMD_STOCKTAKING_INVENTORY = 32873,
    CMD_STOCKTAKING_END = 32874,
    CMD_STOCKTAKING_REPORTS = 32875,
    CMD_STOCKTAKING_REOPEN = 32884,
    CMD_STOCKTAKING_HELP = 32940,
    // "&Inne"
    CMD_BACKUP = 32810,
    CMD_RESTORE = 32811,
    CMD_IMPORT = 32876,
    CMD_IMPORT_ISO2709 = 32936,
    CMD_IMPORT_INTERNET = 32902,
    CMD_IMPORT_READERS = 32843,
    CMD_EXPORT = 32881,
    CMD_BANK_CATALOGUE = 32877,
    CMD_BANK_STATEMENTS = 32882,
    CMD_BANK_DELETE = 32904,
    CMD_BANK_CARDS_TAKEOVER = 32892,
    CMD_BANK_CARDS_HIDE = 32890,
    CMD_BANK_CARDS_DELETE = 32891,
    CMD_PROMOTION = 32842,
    CMD_ADMIN_REBUILD = 32913,
    CMD_ADMIN_REPOSITORY = 32939,
    CMD_ADMIN_CHECK = 32914,
    CMD_ADMIN_SERVER_NAME = 32937,
    CMD_USER_PASSWORD = 32932,
    CMD_USER_MANAGE = 32931,
    CMD_USER_ADMINISTRATOR = 32933,
    CMD_SETTINGS = 32781,
    // "&Pomoc"
    CMD_MANUAL = 32782,
    CMD_HOME_PAGE = 32905,
    CMD_APP_ABOUT = 57664,
    // outside the main menu
    CMD_NEW_DESCRIPTION = 32787,
    CMD_POPUP_CATALOGUE = 32886,
    CMD_POPUP_BANK_CATALOGUE = 32887,
    CMD_POPUP_STATEMENTS = 32888,
    CMD_POPUP_BANK_STATEMENTS = 32889,
    CMD_LINK_BANNER = 32941,
    CMD_FILE_PRINT = 57607,
};

// One entry of a menu: the submenus leading to it and its own text (the last element of path); a
// command of 0 is a separator. key is a key sequence in portable text ("F2", "Ctrl+P"), prompt the
// status-bar text, tooltip the button's tooltip where it differs from the button's text.
struct MainMenuEntry {
    int command = 0;
    QStringList path;
    QString key;
    QString prompt;
    QString tooltip;
};

// The main menu, in menu order.
const QList<MainMenuEntry>& MainMenuEntries();
// Popup menus 277 (new description, with the document type and variant of each entry), 337 and 338.
struct NewDescriptionEntry {
    int command = 0;
    QStringList path;
    int majorType = 0;
    int variant = 0;
};
const QList<NewDescriptionEntry>& NewDescriptionMenu();
const QList<MainMenuEntry>& CataloguePopupMenu();
const QList<MainMenuEntry>& StatementsPopupMenu();
// Commands reached outside the main menu that have a key or a prompt of their own.
const QList<MainMenuEntry>& ExtraCommands();
// The entry of a command in any of the tables above; null when unknown.
const MainMenuEntry* FindMainMenuEntry(int command);

// The circumstances of the run that the rules read.
struct MainFrameConditions {
    bool serverMachine = false;  // the database server runs on this workstation
    bool adminSwitch = false;    // started with the switch "ADMIN"
    bool virtualLibrary = false; // the library works in the virtual-library mode
    bool multiUser = false;      // the multi-user mode is on
    bool administrator = false;  // the logged-in user is the program's administrator
    bool repository = false;     // the readers repository is available
    bool orderingModule = false; // the ordering module's file is present
    bool stocktakingOpen = false;
    int stocktakingCount = 0;    // stocktaking records in the database

    static MainFrameConditions FromApplication(const CVEY2000App& app);
};

class MainCommandRules {
public:
    // Whether the window offers the command at all (the menu entry exists). Decided once, when the
    // window is built.
    static bool IsOffered(int command, const MainFrameConditions& c);
    // Whether the administration submenu of "&Inne" exists.
    static bool AdministrationOffered(const MainFrameConditions& c);
    // Whether a command that is offered may be used now.
    static bool IsEnabled(int command, const MainFrameConditions& c);
    // Whether the text toolbar shows the command's button (with the separator after it).
    static bool IsOnToolbar(int command, const MainFrameConditions& c);
    // The menu text of a command whose text depends on the run; otherwise the text given.
    static QString MenuText(int command, const MainFrameConditions& c, const QString& text);
    // The main window's title.
    static QString Caption(const MainFrameConditions& c, const QString& programVersion);
};
