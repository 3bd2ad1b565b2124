/*
 * Loads the facts of one stocktaking into read-only fields and a flat table of books. The caller
 * sets the id with SetHoldingCheckId and then calls exec, which runs OnInitDialog and FillInfo
 * before the dialog appears. FillInfo reads the stocktaking, its ways of acquisition, the earlier
 * stocktaking and the books, then asks GetBookTotals for the figures of each book and kind, and
 * AddRow turns them into rows. The SQL conditions and row labels of the kinds come from one table,
 * kKinds, indexed by kind - 1.
 */
#include "CHoldingCheckInfoDlg.h"

#include "InventoryBooks.h"
#include "StocktakingInfoFrame.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/Convert.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// One kind of entry: its status condition in two forms and its row label. A new kind needs an
// entry in kKinds, a larger range check in KindLabel and GetBookTotals, and a place in the list in
// FillInfo.
struct KindSql {
    // Appended to a finished WHERE clause with nothing after it, so it must be a complete
    // condition, or empty for all entries.
    const char* count;
    // Ends in "and" because a currency test always follows it; this is why kind 1 has " and " here
    // and not an empty text.
    const char* sum;
    const char* label;
};
// Index = kind - 1.
const KindSql kKinds[8] = {
    {"", " and ", ""},
    {" and status<4 ", " and status<4 and ", "  * podlegających skontrum"},
    {" and status=4 ", " and status=4 and ", "  * w tym ubytki "},
    {" and status=5 ", " and status=5 and ", "  * w tym wypożyczone "},
    {" and status in(1,2) ", " and status in (1,2) and ", "  * do inwentaryzacji "},
    {" and status=1 ", " and status=1 and ", "  * braki względne"},
    {" and status=2 ", " and status=2  and ", "  * braki bezwzględne"},
    {" and status=3 ", " and status=3 and ", "  * zainwentaryzowano "},
};

// The sum a statement gives, exactly; 0 for NULL (nothing to add).
Money::Amount SumOf(CSQLConnection* connection, const QString& sql, bool& read)
{
    QString text;
    Money::Amount value = 0;
    // Blank text skips Money::Read and leaves value at 0, while text that is present but
    // unreadable counts as a failure. The flag is only ever lowered, so one flag can collect the
    // outcome of several calls.
    if (!Sql::Scalar(connection, sql, text) || (!text.trimmed().isEmpty() && !Money::Read(text, value))) {
        read = false;
        return 0;
    }
    return value;
}

} // namespace

CHoldingCheckInfoDlg::CHoldingCheckInfoDlg(QWidget* parent, CSQLConnection* connection)
    : QDialog(parent), m_connection(connection ? connection : &VeyApp().m_mainConnection)
{
    // The widgets are created inside the callback, without a parent, and are placed in the dialog
    // through the grid it receives.
    BuildStocktakingInfoFrame(
        this,
        [this](QGridLayout* grid) {
            m_startDate = new QLineEdit;
            m_startDate->setObjectName(QStringLiteral("1549"));
            m_startDate->setReadOnly(true);
            m_endDate = new QLineEdit;
            m_endDate->setObjectName(QStringLiteral("1551"));
            m_endDate->setReadOnly(true);
            m_startNotes = new QTextEdit;
            m_startNotes->setObjectName(QStringLiteral("1548"));
            m_startNotes->setReadOnly(true);
            m_endNotes = new QTextEdit;
            m_endNotes->setObjectName(QStringLiteral("1550"));
            m_endNotes->setReadOnly(true);
            for (QTextEdit* e : {m_startNotes, m_endNotes}) {
                e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
                e->setMaximumHeight(70);
            }
            m_previous = new QLabel;
            m_previous->setObjectName(QStringLiteral("1968"));
            m_previous->setWordWrap(true);
            m_ways = new QLabel;
            m_ways->setObjectName(QStringLiteral("1967"));
            m_ways->setWordWrap(true);
            m_books = new QTreeWidget;
            m_books->setObjectName(QStringLiteral("1303"));
            m_books->setRootIsDecorated(false);
            m_books->setSelectionMode(QAbstractItemView::SingleSelection);
            // Row order carries meaning: the rows of the kinds follow their book and are tied to
            // it by position alone, so sorting would tear them apart.
            m_books->setSortingEnabled(false);
            m_books->setColumnCount(5);
            m_books->setHeaderLabels({QStringLiteral("Księga inwentarzowa"), QStringLiteral("Liczba egz."), QStringLiteral("Wartość PLN"),
                                      QStringLiteral("Wartość PLZ"), QStringLiteral("Razem w PLN")});
            m_books->header()->setSectionsClickable(false);

            grid->addWidget(new QLabel(QStringLiteral("Data rozpoczęcia:")), 0, 0);
            grid->addWidget(m_startDate, 0, 1);
            grid->addWidget(new QLabel(QStringLiteral("zakończenia: ")), 0, 2);
            grid->addWidget(m_endDate, 0, 3);
            grid->addWidget(new QLabel(QStringLiteral("Uwagi początkowe:")), 1, 0);
            grid->addWidget(m_startNotes, 1, 1, 1, 3);
            grid->addWidget(new QLabel(QStringLiteral("Uwagi końcowe:")), 2, 0);
            grid->addWidget(m_endNotes, 2, 1, 1, 3);
            grid->addWidget(new QLabel(QStringLiteral("Poprzednie skontrum:")), 3, 0);
            grid->addWidget(m_previous, 3, 1, 1, 3);
            grid->addWidget(new QLabel(QStringLiteral("Sposoby nabycia:")), 4, 0);
            grid->addWidget(m_ways, 4, 1, 1, 3);
            grid->addWidget(new QLabel(QStringLiteral("Lista ksiąg inwentarzowych")), 5, 0, 1, 4);
            grid->addWidget(m_books, 6, 0, 1, 4);
        },
        820, 600);
}

// Only stores the id; the fields keep their contents until FillInfo runs again.
int CHoldingCheckInfoDlg::SetHoldingCheckId(int id)
{
    const int previous = m_id;
    m_id = id;
    return previous;
}

// Loading happens here and not in a show event, so each exec reads the data afresh, also when the
// dialog object is reused with another id.
int CHoldingCheckInfoDlg::exec()
{
    OnInitDialog();
    return QDialog::exec();
}

void CHoldingCheckInfoDlg::OnInitDialog()
{
    if (VeyApp().m_settings)
        VeyApp().m_settings->SetDlgFont(this);
    FillInfo();
}

QString CHoldingCheckInfoDlg::KindLabel(int kind)
{
    // The labels contain Polish letters and need fromUtf8; the SQL fragments of the same table are
    // plain ASCII, so fromLatin1 is enough for them.
    return kind >= 1 && kind <= 8 ? QString::fromUtf8(kKinds[kind - 1].label) : QString();
}

// Runs a count and three sums for one book and kind. A kind outside 1 to 8 gives zeros with read
// still true; a failed statement leaves its figure at 0 and sets read to false, while the others
// are still tried.
CHoldingCheckInfoDlg::Totals CHoldingCheckInfoDlg::GetBookTotals(CSQLConnection* connection, int holdingCheckId, int bookId,
                                                                 int kind)
{
    Totals t;
    if (kind < 1 || kind > 8)
        return t;
    const KindSql& k = kKinds[kind - 1];
    // Starts with the table name so that it fits straight after "from". For book 7, stocktaking 12
    // and kind 3 the count reads: SELECT COUNT(*) from HOLDINGCHECKENTRY WHERE inventorybookid=7
    // and holdingcheckid=12 and status=4.
    const QString where = QStringLiteral("HOLDINGCHECKENTRY WHERE inventorybookid=%1 and holdingcheckid=%2").arg(QString::number(bookId), QString::number(holdingCheckId));
    int count = 0;
    if (Sql::ScalarInt(connection, QStringLiteral("SELECT COUNT(*) from ") + where + QString::fromLatin1(k.count), count))
        t.count = count;
    else
        t.read = false;
    const QString sum = QStringLiteral("SELECT SUM(price) FROM  ") + where + QString::fromLatin1(k.sum);
    const QString old = Money::OldCurrencySql(QStringLiteral("currency"));
    // The same sum runs twice, with the old-currency test negated and then plain, so that prices
    // in different currencies are not added together.
    t.current = SumOf(connection, sum + QStringLiteral("NOT ") + old + QLatin1Char(' '), t.read);
    t.old = SumOf(connection, sum + old + QLatin1Char(' '), t.read);
    // Takes the count form of the condition, because no currency test follows: this sum converts
    // each price in SQL and covers both currencies at once.
    t.value = SumOf(connection,
                    QStringLiteral("SELECT SUM(%1) FROM ").arg(Money::PriceValueSql(QStringLiteral("price"), QStringLiteral("currency"))) +
                        where + QString::fromLatin1(k.count),
                    t.read);
    return t;
}

void CHoldingCheckInfoDlg::AddRow(const QString& label, const Totals& totals)
{
    // Creating the item with the tree as parent appends it at the end, so the order of the AddRow
    // calls is the order on screen.
    auto* item = new QTreeWidgetItem(m_books);
    item->setText(0, label);
    if (!totals.read)
        return; // no figures rather than zeros
    item->setText(1, QString::number(totals.count));
    item->setText(2, Money::Text(totals.current));
    item->setText(3, Money::Text(totals.old));
    item->setText(4, Money::Text(totals.value));
}

// Empties the fields first, so that a failed query cannot leave data of another stocktaking on
// screen. A failure to read the stocktaking itself is told and the rest still loads; a failure to
// read the books ends the method.
void CHoldingCheckInfoDlg::FillInfo()
{
    for (QLineEdit* e : {m_startDate, m_endDate})
        e->clear();
    m_startNotes->clear();
    m_endNotes->clear();
    m_books->clear();

    // 1. The stocktaking itself.
    int lastNew = 0, lastOld = 0;
    QList<QStringList> rows;
    if (!Sql::Rows(m_connection,
                   QStringLiteral("Select number, startdate, COALESCE(enddate,''), COALESCE(startnote,''), COALESCE(endnote,''), "
                                  "COALESCE(lastholdingcheck_id, 0), COALESCE(lastholdingcheckold_id, 0), status from holdingcheck "
                                  "where id=%1")
                       .arg(m_id),
                   rows)) {
        VeyMessageBox(QStringLiteral("Wystąpił błąd podczas pobierania informacji o skontrum.\n (SK_035)"), Vey::MB_OK | Vey::MB_ICONERROR);
    } else if (!rows.isEmpty()) {
        const QStringList& r = rows.first();
        m_startDate->setText(r.value(1));
        m_endDate->setText(r.value(2));
        m_startNotes->setPlainText(r.value(3));
        m_endNotes->setPlainText(r.value(4));
        // A NULL link arrives as 0 through COALESCE, and the tests further down take 0 to mean
        // that no earlier stocktaking was chosen.
        lastNew = r.value(5).toInt();
        lastOld = r.value(6).toInt();
    }

    // 2. The ways of acquisition of its scope.
    QStringList ways;
    rows.clear();
    // The LEFT JOIN keeps scope rows that match no entry in SPOS_NAB; they are listed as "Bez
    // sposobu nabycia".
    if (Sql::Rows(m_connection,
                  QStringLiteral("SELECT COALESCE(SPN_TEKST,'Bez sposobu nabycia') FROM HOLDINGCHECKWAYACQ LEFT JOIN SPOS_NAB ON "
                                 "HOLDINGCHECKWAYACQ.wayacquisitionid = SPN_ID WHERE HOLDINGCHECKWAYACQ.holdingcheckid=%1 "
                                 "ORDER BY HOLDINGCHECKWAYACQ.id")
                      .arg(m_id),
                  rows))
        for (const QStringList& r : rows)
            ways << r.value(0);
    m_ways->setText(ways.join(QStringLiteral(", ")));

    // 3. The earlier stocktaking it was compared with.
    QString previous = QStringLiteral("Nie wybrano poprzedniego skontrum");
    if (lastNew >= 1) {
        rows.clear();
        if (Sql::Rows(m_connection,
                      QStringLiteral("select COALESCE(startdate,''), COALESCE(enddate,''), number from HOLDINGCHECK where id = %1 ")
                          .arg(lastNew),
                      rows) &&
            !rows.isEmpty())
            previous = QStringLiteral("Poprzednie skontrum numer %1 zostało przeprowadzone w dniach od %2 do %3")
                           .arg(QString::number(rows.first().value(2).toInt()),
                                rows.first().value(0), rows.first().value(1));
    }
    // Runs second and so wins when both links are set: with lastNew 3 and lastOld 8 the text comes
    // from SKONTRUM_INFO row 8. If that row cannot be read, the text set above stays.
    if (lastOld > 0) {
        rows.clear();
        if (Sql::Rows(m_connection,
                      QStringLiteral("select COALESCE(SKI_DATA_START, ''), COALESCE(SKI_DATA_STOP, '') from SKONTRUM_INFO where SKI_ID = %1 ")
                          .arg(lastOld),
                      rows) &&
            !rows.isEmpty())
            previous = QStringLiteral("Poprzednie skontrum przeprowadzone w dniach od %1 do %2 w wersji programu niższej niż 14.11")
                           .arg(rows.first().value(0), rows.first().value(1));
    }
    m_previous->setText(previous);

    // 4. The books of its scope.
    rows.clear();
    // The IN subquery lists a book once even if the scope names it twice, and ksinw_id settles the
    // order of books with equal KSINW_NUM.
    if (!Sql::Rows(m_connection,
                   QStringLiteral("SELECT KSINW_NAZWA, ksinw_id FROM KSIEGA_INW WHERE ksinw_id in ( Select inventorybookid from "
                                  "HOLDINGCHECKINVBOOK where holdingcheckid = %1 ) ORDER BY KSINW_NUM, ksinw_id")
                       .arg(m_id),
                   rows)) {
        VeyMessageBox(QStringLiteral("Wystąpił błąd podczas pobierania zakresu ksiąg inwentarzowych.\n (SK_037)"),
                      Vey::MB_OK | Vey::MB_ICONERROR);
        // Returning here keeps the row for an empty scope from appearing when the books could not
        // be read.
        return;
    }
    // 5. The columns: a third for the book less a scroll bar, 10/61 for each figure.
    const int w = qMax(m_books->viewport()->width(), 600);
    const int s = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    m_books->setColumnWidth(0, w / 3 - s);
    for (int c = 1; c < 5; ++c)
        m_books->setColumnWidth(c, int(w * 0.1639344262295082));
    // 6. Per book: its totals, then withdrawn, on loan, subject, (to be found), relative, absolute, found.
    bool read = true;
    // Each book costs four statements per kind, so 28 for the seven usual rows and 32 with the
    // optional one.
    for (const QStringList& r : rows) {
        const int book = r.value(1).toInt();
        Totals totals = GetBookTotals(book, 1);
        // Gathers failures over all the rows, so the user gets one message after the loop instead
        // of one per figure.
        read = read && totals.read;
        AddRow(r.value(0), totals);
        // The kinds overlap, so the rows do not add up to the book's total. Entries with statuses
        // 1, 1, 2, 3 and 4 give 5 in all: 1 withdrawn, 0 on loan and 4 subject to the stocktaking,
        // and those 4 are split again into 2 relative shortages, 1 absolute and 1 found.
        QList<int> kinds{3, 4, 2};
        if (m_bShowToFindRow)
            kinds << 5;
        // Kind 5 has to go in before these, because it is the sum of kinds 6 and 7 and stands
        // above them.
        kinds << 6 << 7 << 8;
        for (int kind : kinds) {
            totals = GetBookTotals(book, kind);
            read = read && totals.read;
            AddRow(KindLabel(kind), totals);
        }
    }
    if (!read)
        Sql::TellReadFailure(QStringLiteral("liczb i wartości pozycji skontrum"));
    // 7. No book in the scope.
    if (rows.isEmpty())
        ShowNoBooksRow(m_books, QStringLiteral("Wszystkie pozycje objęte skontrum zostały zinwentaryzowane."));
}
