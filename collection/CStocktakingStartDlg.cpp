/*
 * Collects the scope, date and notes of a new stocktaking and starts it. The constructor fills the
 * lists of books and ways and the box of earlier stocktakings; picking an earlier one reads its
 * scope and ticks the same entries through ApplyRemembered. OnStart checks the choices, asks,
 * turns the controls into a request with BuildRequest and passes it to Stocktaking::Start, whose
 * outcome decides how the dialog closes. m_listsRead guards the whole path: unless both lists were
 * read, nothing can be started. The radio buttons, not the ticks, decide whether a list counts in
 * full or in part.
 */
#include "CStocktakingStartDlg.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/Logger.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Each row is an id followed by a name. The id is kept under Qt::UserRole, where Ids and
// ApplyRemembered look for it.
void FillChecked(QListWidget* list, const QList<QStringList>& rows)
{
    for (const QStringList& r : rows) {
        auto* item = new QListWidgetItem(r.value(1), list);
        item->setData(Qt::UserRole, r.value(0).toInt());
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

// With checkedOnly false the ticks are ignored and the ids of all rows are returned, in list
// order.
QList<int> Ids(const QListWidget* list, bool checkedOnly)
{
    QList<int> ids;
    for (int i = 0; i < list->count(); ++i)
        if (!checkedOnly || list->item(i)->checkState() == Qt::Checked)
            ids << list->item(i)->data(Qt::UserRole).toInt();
    return ids;
}

} // namespace

CStocktakingStartDlg::CStocktakingStartDlg(QWidget* parent, CSQLConnection* connection)
    : QDialog(parent), m_connection(connection ? connection : &VeyApp().m_mainConnection)
{
    setWindowTitle(QStringLiteral("Rozpoczęcie skontrum"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_date = new QDateEdit(QDate::currentDate(), this);
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    form->addRow(QStringLiteral("&Data rozpoczęcia:"), m_date);
    m_notes = new QPlainTextEdit(this);
    m_notes->setMaximumHeight(60);
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] {
        const QString t = m_notes->toPlainText();
        // setPlainText emits textChanged again, but the second pass finds 500 characters and
        // stops. A paste that makes 620 loses the last 120, and since the new text resets the
        // cursor, it is moved to the end.
        if (t.size() > 500) {
            m_notes->setPlainText(t.left(500));
            m_notes->moveCursor(QTextCursor::End);
        }
    });
    form->addRow(QStringLiteral("&Uwagi:"), m_notes);
    layout->addLayout(form);

    auto* lists = new QHBoxLayout;
    auto* booksBox = new QGroupBox(QStringLiteral("Księgi inwentarzowe"), this);
    auto* bl = new QVBoxLayout(booksBox);
    m_allBooks = new QRadioButton(QStringLiteral("wszystkie księgi"), booksBox);
    m_someBooks = new QRadioButton(QStringLiteral("wybrane księgi"), booksBox);
    m_books = new QListWidget(booksBox);
    bl->addWidget(m_allBooks);
    bl->addWidget(m_someBooks);
    bl->addWidget(m_books);
    auto* waysBox = new QGroupBox(QStringLiteral("Sposoby nabycia"), this);
    auto* wl = new QVBoxLayout(waysBox);
    m_allWays = new QRadioButton(QStringLiteral("wszystkie sposoby"), waysBox);
    m_someWays = new QRadioButton(QStringLiteral("wybrane sposoby"), waysBox);
    m_ways = new QListWidget(waysBox);
    wl->addWidget(m_allWays);
    wl->addWidget(m_someWays);
    wl->addWidget(m_ways);
    lists->addWidget(booksBox);
    lists->addWidget(waysBox);
    layout->addLayout(lists);

    auto* earlierBox = new QGroupBox(QStringLiteral("Skontrum do ustalenia braków bezwzględnych"), this);
    auto* el = new QVBoxLayout(earlierBox);
    m_legacy = new QCheckBox(QStringLiteral("skontrum z wersji wcześniejszej niż 14.11"), earlierBox);
    m_earlier = new QComboBox(earlierBox);
    m_earlier->setToolTip(QStringLiteral("poprzednie skontrum"));
    el->addWidget(m_legacy);
    el->addWidget(m_earlier);
    layout->addWidget(earlierBox);

    auto* buttons = new QHBoxLayout;
    auto* start = m_start = new QPushButton(QStringLiteral("&Rozpocznij"), this);
    auto* close = new QPushButton(QStringLiteral("&Zamknij"), this);
    auto* help = new QPushButton(QStringLiteral("Pomoc"), this);
    buttons->addWidget(help);
    buttons->addStretch();
    buttons->addWidget(start);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    start->setDefault(true);

    m_allBooks->setChecked(true);
    m_allWays->setChecked(true);
    // Watching one button of each pair is enough: the two exclude each other, so choosing either
    // one toggles this one.
    connect(m_allBooks, &QRadioButton::toggled, this, [this] { SyncEnabled(); });
    connect(m_allWays, &QRadioButton::toggled, this, [this] { SyncEnabled(); });
    connect(m_legacy, &QCheckBox::toggled, this, [this] { OnLegacyToggled(); });
    connect(m_earlier, &QComboBox::currentIndexChanged, this, [this](int i) { OnEarlierChosen(i); });
    connect(start, &QPushButton::clicked, this, [this] { OnStart(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [] {
        // An unset hook is an empty std::function, and calling it would throw; the button then
        // does nothing.
        if (StocktakingManualHook())
            StocktakingManualHook()();
    });

    m_listsRead = FillLists();
    FillEarlier();
    int legacyCount = 0;
    // The old storage is offered only when it is known to hold something; a count that cannot be
    // read switches the box off as well.
    if (!Sql::ScalarInt(m_connection, QStringLiteral("SELECT Count(*) FROM SKONTRUM_INFO"), legacyCount) || legacyCount == 0)
        m_legacy->setEnabled(false);
    // The radio buttons were set before their signals were connected, so the lists get their first
    // enabled state here.
    SyncEnabled();
    m_start->setEnabled(m_listsRead);
}

std::function<void()>& CStocktakingStartDlg::StocktakingManualHook()
{
    static std::function<void()> hook;
    return hook;
}

bool CStocktakingStartDlg::ConfirmArchive()
{
    // Anything but a clear Yes counts as a refusal, and the second button is the default, so a
    // hasty Enter does not go on.
    return VeyMessageBox(QStringLiteral("Przed rozpoczęciem skontrum jest zalecane zarchiwizowanie bazy. \r\nKontynuować operację?"),
                         Vey::MB_YESNO | Vey::MB_ICONWARNING | Vey::MB_DEFBUTTON2) == Vey::IDYES;
}

bool CStocktakingStartDlg::FillLists()
{
    QList<QStringList> rows;
    QString error;
    if (!Sql::Rows(m_connection, QStringLiteral("SELECT KSINW_ID, KSINW_NAZWA FROM KSIEGA_INW ORDER BY KSINW_NUM"), rows, &error)) {
        Sql::TellReadFailure(QStringLiteral("listy ksiąg inwentarzowych. Skontrum nie zostanie rozpoczęte"), error);
        return false;
    }
    FillChecked(m_books, rows);
    rows.clear();
    // This row stands for copies without a way of acquisition and has no record in SPOS_NAB. Its
    // id 0 is what BuildRequest looks for to set withoutWay, so it must stay in step with that
    // test.
    FillChecked(m_ways, {{QStringLiteral("0"), QStringLiteral("\"Bez sposobu nabycia\"")}});
    if (!Sql::Rows(m_connection, QStringLiteral("SELECT SPN_ID, SPN_TEKST FROM SPOS_NAB ORDER BY SPN_NUM"), rows, &error)) {
        Sql::TellReadFailure(QStringLiteral("listy sposobów nabycia. Skontrum nie zostanie rozpoczęte"), error);
        return false;
    }
    FillChecked(m_ways, rows);
    return true;
}

void CStocktakingStartDlg::FillEarlier()
{
    // Adding the first item to an empty combo box makes it current and emits currentIndexChanged.
    // Unblocked, that would run OnEarlierChosen and take over the scope of the newest stocktaking
    // though the user picked none. The index is put back to -1 before the block ends, so no
    // earlier stocktaking is selected after a fill.
    const QSignalBlocker block(m_earlier);
    m_earlier->clear();
    QList<QStringList> rows;
    const QString sql = m_legacy->isChecked()
                            ? QStringLiteral("SELECT SKI_ID, SKI_ID, SKI_DATA_START, SKI_DATA_STOP FROM SKONTRUM_INFO ORDER BY SKI_ID DESC")
                            : QStringLiteral("SELECT ID, NUMBER, STARTDATE, ENDDATE FROM HOLDINGCHECK ORDER BY NUMBER DESC");
    if (Sql::Rows(m_connection, sql, rows))
        for (const QStringList& r : rows)
            m_earlier->addItem(QStringLiteral("Nr:%1, [od:%2 do:%3]").arg(r.value(1), r.value(2), r.value(3)), r.value(0).toInt());
    m_earlier->setCurrentIndex(-1);
}

void CStocktakingStartDlg::OnLegacyToggled()
{
    // FillEarlier works with signals blocked, so OnEarlierChosen does not run to drop the scope
    // taken from the other storage. It is cleared here, and ApplyRemembered then goes back to all
    // books and all ways.
    m_rememberedBooks.clear();
    m_rememberedWays.clear();
    FillEarlier();
    ApplyRemembered();
}

void CStocktakingStartDlg::OnEarlierChosen(int index)
{
    m_rememberedBooks.clear();
    m_rememberedWays.clear();
    if (index >= 0 && !m_earlier->itemText(index).isEmpty()) {
        const int id = m_earlier->itemData(index).toInt();
        if (m_legacy->isChecked()) {
            QString list;
            // A scope that cannot be read is not taken over in part.
            if (!Sql::Scalar(m_connection, QStringLiteral("select SKI_KSINW_LISTA from skontrum_info where ski_id=%1").arg(id), list))
                Sql::TellReadFailure(QStringLiteral("zakresu wybranego skontrum"));
            // The old storage keeps its books as one comma-separated text. A list such as "3, 7,"
            // gives 3 and 7; the empty last part is skipped, as toInt would turn it into a book
            // with id 0. No ways are read for this storage, so all of them are chosen.
            for (const QString& part : list.split(QLatin1Char(',')))
                if (!part.trimmed().isEmpty())
                    m_rememberedBooks << part.trimmed().toInt();
        } else {
            QList<QStringList> rows;
            if (!Sql::Ints(m_connection, QStringLiteral("SELECT INVENTORYBOOKID FROM HOLDINGCHECKINVBOOK WHERE HOLDINGCHECKID=%1").arg(id),
                           m_rememberedBooks) ||
                !Sql::Rows(m_connection, QStringLiteral("SELECT wayacquisitionid FROM HOLDINGCHECKWAYACQ WHERE HOLDINGCHECKID=%1").arg(id), rows)) {
                // The books may have been read before the ways failed, so both are emptied.
                // ApplyRemembered then selects all books and all ways instead of a mix.
                m_rememberedBooks.clear();
                rows.clear();
                Sql::TellReadFailure(QStringLiteral("zakresu wybranego skontrum"));
            }
            for (const QStringList& r : rows)
                m_rememberedWays << r.value(0).toInt();
        }
    }
    ApplyRemembered();
}

void CStocktakingStartDlg::ApplyRemembered()
{
    const auto apply = [](QListWidget* list, QRadioButton* all, QRadioButton* some, const QList<int>& ids) {
        // Every row is set, so ticks from an earlier choice vanish. With remembered ids 3 and 7
        // and rows 1, 3 and 9, only row 3 is ticked; 7 has no row and is passed over. If none of
        // the ids has a row, the part choice is still selected with nothing ticked, and OnStart
        // asks for a choice.
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setCheckState(ids.contains(list->item(i)->data(Qt::UserRole).toInt()) ? Qt::Checked : Qt::Unchecked);
        (ids.isEmpty() ? all : some)->setChecked(true);
    };
    apply(m_books, m_allBooks, m_someBooks, m_rememberedBooks);
    apply(m_ways, m_allWays, m_someWays, m_rememberedWays);
    SyncEnabled();
}

void CStocktakingStartDlg::SyncEnabled()
{
    m_books->setEnabled(m_someBooks->isChecked());
    m_ways->setEnabled(m_someWays->isChecked());
}

Stocktaking::StartRequest CStocktakingStartDlg::BuildRequest() const
{
    Stocktaking::StartRequest r;
    r.startDate = m_date->date().toString(QStringLiteral("yyyy-MM-dd"));
    // Stored as typed: the notes go to the procedure as a bound value.
    r.note = m_notes->toPlainText();
    // Books are always passed by id: with all books chosen the request carries the ids of the
    // whole list, ticked or not.
    r.books = Ids(m_books, m_someBooks->isChecked());
    if (m_someWays->isChecked()) {
        // Ways work differently from books: choosing all leaves r.ways unfilled and just sets
        // withoutWay. In a part choice, ticking rows 0 and 4 gives ways 0 and 4 with withoutWay
        // true, while ticking only 4 makes it false.
        r.ways = Ids(m_ways, true);
        r.withoutWay = r.ways.contains(0);
    } else {
        r.withoutWay = true;
    }
    if (m_earlier->currentIndex() >= 0) {
        // Ids of the two storages are separate, so the check box decides which field gets this
        // one; the other keeps its default. With nothing selected neither is set.
        const int id = m_earlier->currentData().toInt();
        (m_legacy->isChecked() ? r.lastLegacyId : r.lastHoldingCheckId) = id;
    }
    return r;
}

void CStocktakingStartDlg::OnStart()
{
    if (!m_listsRead)
        return; // the choice offered was not the whole one
    // The part choice needs at least one tick, and the dialog stays open for it. Among the ways,
    // the row with id 0 counts as a tick too.
    if (m_someBooks->isChecked() && Ids(m_books, true).isEmpty()) {
        VeyMessageBox(QStringLiteral("Wybierz księgi inwentarzowe!"));
        return;
    }
    if (m_someWays->isChecked() && Ids(m_ways, true).isEmpty()) {
        VeyMessageBox(QStringLiteral("Wybierz sposoby nabycia!"));
        return;
    }
    if (VeyMessageBox(QStringLiteral("Czy na pewno rozpocząć skontrum?"), Vey::MB_YESNO | Vey::MB_ICONQUESTION) != Vey::IDYES)
        return;
    // Built once, after the last question, so the date in the closing message is the one that was
    // passed to the start.
    const Stocktaking::StartRequest request = BuildRequest();
    QStringList messages;
    const Stocktaking::StartOutcome outcome = Stocktaking::Start(m_connection, request, &messages);
    Logger log(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"));
    // Refused is tested before Started, as it has its own message: another stocktaking is still
    // open. Both failures close the dialog with reject, so the caller sees Accepted only after a
    // real start.
    if (outcome.Refused()) {
        const QString text = QStringLiteral("W bazie jest już aktywne skontrum. Żeby rozpocząć nowe najpierw należy zakończyć stare skontrum.");
        VeyMessageBox(text, Vey::MB_OK | Vey::MB_ICONERROR);
        log.WriteLine(text);
        reject();
        return;
    }
    if (!outcome.Started()) {
        // A start that failed inside was rolled back there: say so instead of reporting a start.
        const QString text = QStringLiteral("Nie udało się rozpocząć skontrum.");
        VeyMessageBox(messages.isEmpty() ? text : text + QLatin1Char('\n') + messages.join(QLatin1Char('\n')),
                      Vey::MB_OK | Vey::MB_ICONERROR);
        log.WriteLine(text + QLatin1Char(' ') + messages.join(QStringLiteral("; ")));
        reject();
        return;
    }
    const QString text = QStringLiteral("Skontrum z dnia %1 zostało rozpoczęte.").arg(request.startDate);
    VeyMessageBox(text, Vey::MB_OK | Vey::MB_ICONINFORMATION);
    log.WriteLine(text);
    // Set only after a successful start, so the program's settings do not show an open stocktaking
    // after a refusal or a failure.
    if (VeyApp().m_settings)
        VeyApp().m_settings->m_bStocktakingOpen = 1;
    accept();
}
