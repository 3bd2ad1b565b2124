/*
 * Collects the server, port and two database names and hands them to the flow, which decides where
 * the wizard goes next. The four fields share one pattern: a checkbox guards a line edit that
 * stays locked at its default until the user confirms a warning, and unticking the box brings the
 * default back. Flow()->m_createNew must be settled before the page is shown, since it decides
 * whether the server can be changed and whether the folder buttons appear. Next, Back and a
 * confirmed Cancel are each passed on to the flow.
 */
#include "CPropPgBase.h"

#include "CPropShtMain.h"
#include "OdbcSetup.h"
#include "SetupWizardFlow.h"
#include "db/VeyMessageBox.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>

// Shared by all instances of the page, so a replacement stays in force until it is set again.
std::function<QString(QWidget*, const QString&)> CPropPgBase::s_pickFolder = [](QWidget* parent, const QString& title) {
    return QFileDialog::getExistingDirectory(parent, title, QString(), QFileDialog::ShowDirsOnly);
};

CPropPgBase::CPropPgBase(CPropShtMain* sheet)
    : CPropPage(sheet, QStringLiteral("Wybór serwera i bazy"), QStringLiteral("Wybierz serwer SQL i nazwę bazy:"))
{
    setObjectName(QStringLiteral("CPropPgBase"));
    auto* grid = new QGridLayout;
    // The grid has to be the first item of m_body, because AddOption fetches it again with
    // itemAt(0).
    m_body->addLayout(grid);
    m_body->addStretch(1);

    // The default-value lambdas below keep this pointer, so the flow must exist before the page is
    // built and stay in place while the page is used.
    SetupWizardFlow* flow = Flow();
    QToolButton* hintServer = HintButton(
        QStringLiteral("hintServer"), QStringLiteral("Nazwa serwera"),
        QStringLiteral("Nazwa komputera, na którym jest serwer SQL. Proszę zwrócić uwagę, że przy tworzeniu bazy danych "
                       "jest to zawsze nazwa bieżącego komputera (bazy danych nie można tworzyć zdalnie)."));
    QToolButton* hintPort = HintButton(
        QStringLiteral("hintPort"), QStringLiteral("Port "),
        QStringLiteral("Numer portu, na którym funkcjonuje serwer SQL. W większości wypadków nie jest wymagany i można "
                       "pozostawić to pole puste (połączenie idzie wtedy na port 5432). Jeśli to nie zadziała, to należy "
                       "wpisać numer 5432 (standardowy port serwera PostgreSQL) lub inny podany przy instalacji: serwer "
                       "ustawia go wpisem „port” w pliku postgresql.conf (w Debianie "
                       "/etc/postgresql/15/main/postgresql.conf). Jeśli i to nie zadziała, to należy w pierwszej "
                       "kolejności sprawdzić, czy zapora sieciowa (ang. firewall) komputera z serwerem przepuszcza "
                       "połączenia na ten port. Jeśli i to nie pomoże, to należy sprawdzić, czy port nie jest blokowany "
                       "w inny sposób. \n\nJeśli podanie sprawdzonych już danych nie zadziałało, to należy upewnić się, "
                       "że serwer SQL został odpowiednio skonfigurowany: przyjmuje połączenia z sieci (wpis "
                       "„listen_addresses” w postgresql.conf) i wpuszcza ten komputer (plik pg_hba.conf). Szczegóły "
                       "znajdują się w podręczniku programu (VEYLumetra.pdf, rozdział 10) i w pliku README.md. "));
    QToolButton* hintDatabase = HintButton(
        QStringLiteral("hintDatabase"), QStringLiteral("Nazwa bazy i Nazwa bazy banku"),
        QStringLiteral("Są to fizyczne nazwy danych na serwerze SQL. Nie zalecamy zmiany domyślnych nazw poza bardzo "
                       "szczególnymi wypadkami (np. w wypadku, gdy na jednym serwerze ma być więcej niż jedna baza "
                       "danych). Administrator, który zmieni tutaj nazwy powinien zapisać te nazwy i pamiętać, że przy "
                       "podłączaniu stanowisk roboczych należy podać analogiczne nazwy. "));
    m_databaseFolderButton = new QPushButton(QStringLiteral("..."), this);
    m_databaseFolderButton->setObjectName(QStringLiteral("databaseFolder"));
    m_bankFolderButton = new QPushButton(QStringLiteral("..."), this);
    m_bankFolderButton->setObjectName(QStringLiteral("bankFolder"));
    for (QPushButton* b : {m_databaseFolderButton, m_bankFolderButton}) {
        b->setAutoDefault(false);
        b->setFixedWidth(30);
    }

    AddOption(0, QStringLiteral("serverOption"), QStringLiteral("Nazwa serwera:"), QStringLiteral("serverName"), m_server,
              [flow] { return flow->m_defaults.m_serverName; },
              QStringLiteral("UWAGA! \r\nZ funkcji zmiany nazwy serwera nie należy korzystać bez uzasadnionej potrzeby! "
                             "\r\nCzy włączyć tę funkcję?"),
              hintServer);
    AddOption(1, QStringLiteral("portOption"), QStringLiteral("Port:"), QStringLiteral("port"), m_port,
              [] { return QString(); },
              QStringLiteral("UWAGA! \r\nZ funkcji zmiany numera portu serwera nie należy korzystać bez uzasadnionej "
                             "potrzeby! \r\nCzy włączyć tę funkcję?"),
              hintPort);
    AddOption(2, QStringLiteral("databaseOption"), QStringLiteral("Nazwa bazy:"), QStringLiteral("databaseName"), m_database,
              [flow] { return flow->m_defaults.m_mainDatabase; },
              QStringLiteral("UWAGA! \r\nZ funkcji zmiany nazwy bazy nie należy korzystać bez uzasadnionej potrzeby! "
                             "\r\nCzy włączyć tę funkcję?"),
              hintDatabase);
    // This row has no hint button of its own, because hintDatabase in the row above explains both
    // names.
    AddOption(3, QStringLiteral("bankOption"), QStringLiteral("Nazwa bazy banku:"), QStringLiteral("bankName"), m_bank,
              [flow] { return flow->m_defaults.m_bankDatabase; },
              QStringLiteral("UWAGA! \r\nZ funkcji zmiany nazwy bazy banku nie należy korzystać bez uzasadnionej "
                             "potrzeby! \r\nCzy włączyć tę funkcję?"),
              nullptr);
    // Rows 2 and 3 are the main database and the bank, so each folder button sits beside the name
    // it belongs to.
    grid->addWidget(m_databaseFolderButton, 2, 3);
    grid->addWidget(m_bankFolderButton, 3, 3);
    grid->setColumnStretch(1, 1);
    // Digits only. The empty text also matches, which it must, because an empty port is the
    // default and a valid choice.
    m_port.field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));

    connect(m_databaseFolderButton, &QPushButton::clicked, this, [this] { ChooseFolder(false); });
    connect(m_bankFolderButton, &QPushButton::clicked, this, [this] { ChooseFolder(true); });
}

// Builds one row and fills the Option. The texts are in place only after OnInitDialog, which calls
// ResetOption for the first time.
void CPropPgBase::AddOption(int row, const QString& name, const QString& text, const QString& fieldName, Option& option,
                            std::function<QString()> defaultValue, const QString& question, QWidget* extra)
{
    auto* grid = static_cast<QGridLayout*>(m_body->itemAt(0)->layout());
    option.box = new QCheckBox(text, this);
    option.box->setObjectName(name);
    option.field = new QLineEdit(this);
    option.field->setObjectName(fieldName);
    option.defaultValue = std::move(defaultValue);
    option.question = question;
    grid->addWidget(option.box, row, 0);
    grid->addWidget(option.field, row, 1);
    if (extra)
        grid->addWidget(extra, row, 2);
    // The lambda outlives this call, so it keeps the address of the Option. That works because the
    // options passed in are members of the page, which is also the receiver of the connection.
    Option* o = &option;
    connect(option.box, &QCheckBox::clicked, this, [this, o](bool checked) { OptionClicked(*o, checked); });
}

// Asks for the default at the moment of the reset instead of storing it, so a value that changed
// in m_defaults after construction is picked up. It leaves the checkbox alone; callers untick it
// where needed.
void CPropPgBase::ResetOption(Option& option)
{
    option.field->setText(option.defaultValue());
    option.field->setEnabled(false);
}

// Runs on user clicks only, because clicked is not emitted by setChecked. The page can therefore
// untick a box in code without raising the warning. Ticking and confirming unlocks the field;
// refusing or unticking ends in ResetOption, which discards typed text.
void CPropPgBase::OptionClicked(Option& option, bool checked)
{
    if (checked) {
        if (AskWarning(option.question)) {
            option.field->setEnabled(true);
            option.field->setFocus();
            return;
        }
        // A refused warning takes the tick back, so that a ticked box goes with an unlocked field,
        // and then falls through to the reset.
        option.box->setChecked(false);
    }
    ResetOption(option);
}

// Sets the target folder of one database. Refusing the warning keeps the folder chosen earlier.
void CPropPgBase::ChooseFolder(bool bank)
{
    const QString question =
        bank ? QStringLiteral("UWAGA! \r\nZ funkcji zmiany katalogu docelowego bazy banku nie należy korzystać bez "
                              "uzasadnionej potrzeby! \r\nCzy włączyć tę funkcję?")
             : QStringLiteral("UWAGA! \r\nZ funkcji zmiany katalogu docelowego bazy nie należy korzystać bez uzasadnionej "
                              "potrzeby! \r\nCzy włączyć tę funkcję?");
    if (!AskWarning(question))
        return;
    QString& folder = bank ? m_bankFolder : m_databaseFolder;
    // From here on the old choice is gone: a cancelled picker or a bad folder leaves the member
    // empty, which is how a user goes back to having no folder of their own.
    folder.clear();
    const QString chosen = s_pickFolder ? s_pickFolder(this, QStringLiteral("Wybierz katalog docelowy dla bazy")) : QString();
    if (chosen.isEmpty())
        return;
    // The picker can be replaced, so its answer is checked before it is stored.
    if (!QFileInfo(chosen).isDir()) {
        VeyMessageBox(QStringLiteral("Błąd przy pobieraniu nazwy katalogu!"), Vey::MB_OK | Vey::MB_ICONSTOP);
        return;
    }
    // The stored folder ends in exactly the slash that a file name needs before it: "/srv/data"
    // becomes "/srv/data/", while "/" stays as it is.
    folder = chosen.endsWith(QLatin1Char('/')) ? chosen : chosen + QLatin1Char('/');
}

// Brings the page to its starting state. It runs once, so names typed by the user survive leaving
// the page and coming back.
void CPropPgBase::OnInitDialog()
{
    SetupWizardFlow* flow = Flow();
    GetLocalComputerName(flow->m_defaults.m_appName);
    // Must come before the loop, because resetting m_server reads this value through its default
    // lambda.
    flow->m_defaults.m_serverName = LocalServerName();
    for (Option* o : {&m_server, &m_port, &m_database, &m_bank}) {
        o->box->setChecked(false);
        ResetOption(*o);
    }
    m_databaseFolder.clear();
    m_bankFolder.clear();
}

// Adapts the page to the road chosen earlier. This has to happen on each showing, as the user can
// go back and choose the other road.
void CPropPgBase::OnSetActive()
{
    m_sheet->SetWizardButtons(CPropShtMain::PSWIZB_BACK | CPropShtMain::PSWIZB_NEXT);
    ShowStatus(QString());
    m_sheet->EnableButton(CPropShtMain::ButtonNext, true);
    m_sheet->EnableButton(CPropShtMain::ButtonBack, true);
    m_sheet->EnableButton(CPropShtMain::ButtonCancel, true);
    const bool create = Flow()->m_createNew;
    m_databaseFolderButton->setVisible(create);
    m_bankFolderButton->setVisible(create);
    if (create) {
        // Databases are only created on this computer.
        m_server.box->setChecked(false);
        // Throws away a server name typed earlier on the connect road, so that OnWizardNext passes
        // the default.
        ResetOption(m_server);
        m_server.box->setEnabled(false);
    } else {
        // Only the checkbox is released. After a visit on the create road the field stays locked
        // at the default until the user ticks the box and confirms.
        m_server.box->setEnabled(true);
    }
}

// Passes on the texts of locked fields as well, so the flow gets the defaults without a special
// case. Outer spaces are cut: " baza " arrives as "baza".
int CPropPgBase::OnWizardNext()
{
    ServerPageValues values;
    values.server = m_server.field->text().trimmed();
    values.port = m_port.field->text().trimmed();
    values.database = m_database.field->text().trimmed();
    values.bank = m_bank.field->text().trimmed();
    // Folders chosen on the create road stay in the members after a switch to the connect road, so
    // they are handed over only when databases are to be created.
    if (Flow()->m_createNew) {
        values.databaseFolder = m_databaseFolder;
        values.bankFolder = m_bankFolder;
    }
    return TargetOf(Flow()->ServerNext(values));
}

int CPropPgBase::OnWizardBack()
{
    return TargetOf(Flow()->ServerBack());
}

// The flow hears of the cancel only after the user has confirmed it; a refusal returns false and
// keeps the wizard open.
bool CPropPgBase::OnQueryCancel()
{
    if (!AskCancel())
        return false;
    Flow()->ServerCancel();
    return true;
}
