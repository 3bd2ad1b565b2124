/*
 * Builds the wizard's pages and plays their progress display. The CUpdateWizard constructor
 * chooses the progress pages from the starting version and fills their task lists, which must
 * happen before a page is entered. Entering a progress page sets up its table and bars and starts
 * a one-shot timer; its timeout calls RunTasks, where a worker thread counts steps and the GUI
 * thread polls the count. The two threads share only the atomics m_done and m_progress. Moving to
 * another page calls Leave on the progress page left behind.
 */
#include "CUpdateWizard.h"

#include "CUpgradeLibrary.h"
#include "db/VeyMessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <thread>

CIntroPage::CIntroPage(QWidget* parent)
    : QWizardPage(parent)
{
    setObjectName(QStringLiteral("CIntroPage"));
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("title"));
    m_description = new QLabel(this);
    m_description->setObjectName(QStringLiteral("description"));
    m_description->setWordWrap(true);
    auto* autoContinue = new QCheckBox(QStringLiteral("Autokontynuacja"), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addWidget(m_description);
    layout->addStretch();
    layout->addWidget(autoContinue);
}

void CIntroPage::initializePage()
{
    QFont font(QStringLiteral("Verdana"));
    font.setPixelSize(18);
    font.setBold(true);
    m_title->setFont(font);
    m_title->setText(QStringLiteral("Aktualizacja bazy danych"));
    m_description->setText(QStringLiteral("Wersja obecnej bazy danych nie jest zgodna z wersją obsługiwaną przez program. "
                                          "Nastąpi aktualizacja bazy do wersji zgodnej z programem."));
}

CLoginPage::CLoginPage(QWidget* parent)
    : QWizardPage(parent)
{
    setObjectName(QStringLiteral("CLoginPage"));
    setTitle(QStringLiteral("Logowanie do bazy danych"));
    setSubTitle(QStringLiteral("Aby przeprowadzić aktualizację bazy danych należy podać hasło administratora servera "
                               "bazy danych MSSQL."));
    auto* user = new QLineEdit(this);
    user->setObjectName(QStringLiteral("user"));
    auto* password = new QLineEdit(this);
    password->setObjectName(QStringLiteral("password"));
    password->setEchoMode(QLineEdit::Password);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Użytkownik:"), this));
    layout->addWidget(user);
    layout->addWidget(new QLabel(QStringLiteral("Hasło:"), this));
    layout->addWidget(password);
    layout->addStretch();
}

void CLoginPage::initializePage()
{
    // The field is found by the object name set in the constructor, so the two strings must stay
    // equal; otherwise findChild returns null and the next line dereferences it. The name shown
    // comes from the ini file, or is "postgres" when none is stored there.
    auto* user = findChild<QLineEdit*>(QStringLiteral("user"));
    user->setText(CUpgradeLibrary::AdminUser());
    user->setReadOnly(true);
}

CUpdatePage::CUpdatePage(bool announceTransaction, QWidget* parent)
    : QWizardPage(parent)
    , m_announce(announceTransaction)
{
    setObjectName(QStringLiteral("CUpdatePage"));
    m_list = new QTableWidget(this);
    m_list->setObjectName(QStringLiteral("modules"));
    m_whole = new QProgressBar(this);
    m_whole->setObjectName(QStringLiteral("whole"));
    m_module = new QProgressBar(this);
    m_module->setObjectName(QStringLiteral("module"));
    m_moduleLabel = new QLabel(QStringLiteral("Moduł"), this);
    m_moduleLabel->setObjectName(QStringLiteral("moduleLabel"));
    m_timer = new QTimer(this);
    // One timeout per start, one second after entry, so the page can appear before RunTasks
    // occupies the GUI thread.
    m_timer->setSingleShot(true);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &CUpdatePage::RunTasks);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(new QLabel(QStringLiteral("Całość:"), this));
    layout->addWidget(m_whole);
    layout->addWidget(m_moduleLabel);
    layout->addWidget(m_module);
}

void CUpdatePage::initializePage()
{
    // clear() also removes the header labels but keeps the table's dimensions, so the labels are
    // set again after it.
    m_list->clear();
    m_list->setColumnCount(3);
    m_list->setHorizontalHeaderLabels({QStringLiteral("Moduł"), QStringLiteral("Stan"), QStringLiteral("Rezultat")});
    const int width = m_list->viewport()->width();
    // The columns share the viewport 60/20/20, less 8 pixels: a width of 500 gives 292, 100 and
    // 100.
    m_list->setColumnWidth(0, width * 60 / 100 - 8);
    m_list->setColumnWidth(1, width * 20 / 100);
    m_list->setColumnWidth(2, width * 20 / 100);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->verticalHeader()->hide();
    if (m_tasks.isEmpty()) {
        m_list->setRowCount(1);
        m_list->setItem(0, 0, new QTableWidgetItem(QStringLiteral("Brak listy zadań do wykonania")));
    } else {
        m_list->setRowCount(int(m_tasks.size()));
        for (int i = 0; i < m_tasks.size(); ++i)
            m_list->setItem(i, 0, new QTableWidgetItem(m_tasks[i].module));
    }
    // The overall bar counts steps, not modules: four tasks of 5000 give a range of 0 to 20000.
    int total = 0;
    for (const Task& t : m_tasks)
        total += t.steps;
    m_whole->setRange(0, total);
    m_whole->setValue(0);
    if (m_announce)
        VeyMessageBox(QStringLiteral("Begin transaction"), Vey::MB_OK);
    // Started last, after the message call has returned, so the one-second delay does not run
    // before that. The message is only text; no transaction is opened here.
    m_timer->start();
}

void CUpdatePage::RunTasks()
{
    m_timer->stop();
    if (m_tasks.isEmpty()) {
        m_moduleLabel->setText(QStringLiteral("Brak zadań do wykonania."));
        return;
    }
    // Steps of the tasks already finished. With two tasks of 5000 done and the third at 2500, the
    // overall bar shows 12500.
    int before = 0;
    for (int i = 0; i < m_tasks.size(); ++i) {
        // A copy, because processEvents below can let the user leave the page, and Leave clears
        // m_tasks. The copy keeps the step count valid, and the loop condition then ends the run
        // after the current task.
        const Task task = m_tasks[i];
        m_moduleLabel->setText(task.module);
        m_module->setRange(0, task.steps);
        m_module->setValue(0);
        m_list->setItem(i, 1, new QTableWidgetItem(QStringLiteral("Trwa")));
        // Both must be reset before the thread starts: m_done is still true from the previous task
        // and would end the polling loop at once.
        m_done = false;
        m_progress = 0;
        // The worker touches no widgets, as Qt allows those only on the GUI thread. It sets m_done
        // after its last increment.
        std::thread worker([this, steps = task.steps] {
            for (int s = 0; s < steps; ++s)
                m_progress.fetch_add(1);
            m_done = true;
        });
        while (!m_done) {
            m_module->setValue(m_progress);
            m_whole->setValue(before + m_progress);
            // Keeps the window painting and answering input while the task runs, handling events
            // for at most about 20 ms a pass.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        // The thread must be joined before it goes out of scope, since destroying a joinable
        // std::thread terminates the program.
        worker.join();
        // The last poll may have read a count below the end, so the bar is set to its full value
        // here.
        m_module->setValue(task.steps);
        before += task.steps;
        m_whole->setValue(before);
        m_list->setItem(i, 1, new QTableWidgetItem(QStringLiteral("Zakończony")));
        m_list->setItem(i, 2, new QTableWidgetItem(QStringLiteral("OK")));
    }
    if (m_announce)
        VeyMessageBox(QStringLiteral("Commit transaction"), Vey::MB_OK);
}

void CUpdatePage::Leave()
{
    // Leaving within the first second must cancel the pending start, or RunTasks would run for a
    // page no longer shown.
    m_timer->stop();
    m_tasks.clear();
}

CSummaryPage::CSummaryPage(QWidget* parent)
    : QWizardPage(parent)
{
    setObjectName(QStringLiteral("CSummaryPage"));
    auto* text = new QLabel(QStringLiteral("Aktualizacja bazy danych została zakończona."), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
}

CUpdateWizard::CUpdateWizard(int versionFrom, int unused1, int unused2, QWidget* parent)
    : QWizard(parent)
    , m_versionFrom(versionFrom)
    , m_unused1(unused1)
    , m_unused2(unused2)
{
    setObjectName(QStringLiteral("CUpdateWizard"));
    setWindowTitle(QStringLiteral("Tytuł"));
    setWizardStyle(QWizard::ModernStyle);

    addPage(new CIntroPage(this));
    addPage(new CLoginPage(this));
    addPage(new CUpdatePage(false, this));
    const QString from = QStringLiteral("Wersja from = %1").arg(versionFrom);
    Q_UNUSED(from);
    // The conditions overlap so that an older version passes through each later step too: 100 adds
    // three announcing pages with 4, 1 and 3 modules, 101 adds two, 102 adds one, and other values
    // such as 103 add none.
    if (versionFrom == 100) {
        auto* page = new CUpdatePage(true, this);
        for (const char* m : {"Przebudowa", "Opracowanie", "Gromadzenie", "Katalogi"})
            page->AddTask(QString::fromUtf8(m));
        addPage(page);
    }
    if (versionFrom == 100 || versionFrom == 101) {
        auto* page = new CUpdatePage(true, this);
        page->AddTask(QStringLiteral("Katalogi"));
        addPage(page);
    }
    if (versionFrom >= 100 && versionFrom <= 102) {
        auto* page = new CUpdatePage(true, this);
        for (const char* m : {"Opracowanie", "Gromadzenie", "Katalogi"})
            page->AddTask(QString::fromUtf8(m));
        addPage(page);
    }
    addPage(new CSummaryPage(this));

    // The signal carries only the new page's id, so m_previousPage remembers the one being left.
    // At the first change it is -1, for which page() returns null, and the cast also yields null
    // for pages of other types.
    connect(this, &QWizard::currentIdChanged, this, [this](int id) {
        if (auto* left = qobject_cast<CUpdatePage*>(page(m_previousPage)))
            left->Leave();
        m_previousPage = id;
    });
}
