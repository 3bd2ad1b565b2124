#include "CSkontrumInwForm.h"

#include "CStocktakingFinishDlg.h"
#include "CStocktakingMarkDlg.h"
#include "StocktakingState.h"
#include "StocktakingStore.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const char* const kLegacyRefusal = "Funkcja nie jest obsługiwana dla starego skontrum!";

void SetStocktakingOpen(int open)
{
    if (VeyApp().m_settings)
        VeyApp().m_settings->m_bStocktakingOpen = open;
}

} // namespace

CSkontrumInwForm::CSkontrumInwForm(const QString& documentName, CSQLConnection* connection, QWidget* parent)
    : QWidget(parent), m_doc(std::make_unique<CSkontrumInwDoc>(connection ? connection : &VeyApp().m_mainConnection))
{
    setObjectName(QStringLiteral("CSkontrumInwForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    if (documentName.isEmpty())
        m_doc->OnNewDocument();
    else
        m_valid = m_doc->OnOpenDocument(documentName);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_code = new QLineEdit(this);
    m_code->setPlaceholderText(QStringLiteral("Nr inwentarzowy lub kod kreskowy"));
    m_book = new QComboBox(this);
    m_reportKind = new QComboBox(this);
    m_reportKind->addItems({QStringLiteral("Lista braków"), QStringLiteral("Lista zainwentaryzowanych"),
                            QStringLiteral("Lista niepodlegających")});
    m_markButton = new QPushButton(QStringLiteral("&Usuń"), this);
    m_runButton = new QPushButton(QStringLiteral("&Inw."), this);
    m_infoButton = new QPushButton(QStringLiteral("I&nfo"), this);
    m_finishButton = new QPushButton(QStringLiteral("Za&kończ"), this);
    m_closeButton = new QPushButton(QStringLiteral("&Zamknij"), this);
    top->addWidget(m_code, 1);
    top->addWidget(m_book, 1);
    top->addWidget(m_reportKind);
    top->addWidget(m_markButton);
    top->addWidget(m_runButton);
    top->addWidget(m_infoButton);
    top->addWidget(m_finishButton);
    layout->addLayout(top);
    m_grid = new QTableWidget(this);
    m_grid->setColumnCount(6);
    m_grid->setHorizontalHeaderLabels({QStringLiteral("Nr inw."), QStringLiteral("Kod kreskowy"), QStringLiteral("Sygnatura"),
                                       QStringLiteral("Autor - Hasło"), QStringLiteral("Tytuł"), QStringLiteral("Ozn. tomu")});
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->verticalHeader()->hide();
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_closeButton, 0, Qt::AlignRight);

    connect(m_code, &QLineEdit::returnPressed, this, [this] { MarkFromEdit(); });
    connect(m_book, &QComboBox::activated, this, [this](int i) { SelectBook(i); });
    connect(m_reportKind, &QComboBox::activated, this, [this](int) { SetupList(); });
    connect(m_markButton, &QPushButton::clicked, this, [this] { MarkCurrentRow(); });
    connect(m_runButton, &QPushButton::clicked, this, [this] { RunMarkDialog(); });
    connect(m_infoButton, &QPushButton::clicked, this, [this] { ShowInfo(); });
    connect(m_finishButton, &QPushButton::clicked, this, [this] { RunClose(); });
    connect(m_closeButton, &QPushButton::clicked, this, [this] { CloseWindow(); });
    if (!m_valid)
        return;

    const int mode = m_doc->m_nCurGrid;
    // No open stocktaking to mark or close: no window.
    if (mode != 2 && m_doc->FindActiveStocktaking() <= 0) {
        m_valid = false;
        return;
    }
    if (FillBooks() && mode == 0) {
        // The first book with something left to find.
        int chosen = 0;
        for (int i = 0; i < m_book->count(); ++i) {
            if (Stocktaking::RemainingCount(m_doc->Connection(), m_doc->GetHoldingCheckId(), m_book->itemData(i).toInt()) > 0) {
                chosen = i;
                break;
            }
        }
        m_book->setCurrentIndex(chosen);
    }
    if (m_book->count() > 0)
        m_doc->m_strBook = m_book->currentText();
    SetupList();
    if (mode == 0 && m_book->count() == 0 && m_doc->GetHoldingCheckId() > 0) {
        VeyMessageBox(QStringLiteral("Wszystkie pozycje objęte skontrum zostały zainwentaryzowane."));
        m_doc->m_nCurGrid = 1;
        SetupList();
    }
}

CSkontrumInwForm::~CSkontrumInwForm() = default;

int CSkontrumInwForm::BookId() const { return m_book->currentIndex() >= 0 ? m_book->currentData().toInt() : 0; }

QString CSkontrumInwForm::BookMark() const { return m_marks.value(m_book->currentIndex()); }

int CSkontrumInwForm::RowCount() const { return m_grid->rowCount(); }

bool CSkontrumInwForm::FillBooks()
{
    m_book->clear();
    m_marks.clear();
    const int id = m_doc->GetHoldingCheckId();
    QString sql;
    if (m_doc->IsLegacy()) {
        sql = QStringLiteral("SELECT KSINW_ID, KSINW_NAZWA, KSINW_WYR_LIT FROM KSIEGA_INW WHERE KSINW_ID in (SELECT zasob.zas_ksinw_id "
                             "FROM skontrum join zasob on skontrum.sk_zas_id=zasob.zas_id AND skontrum.sk_ski_id = %1 "
                             "group by zasob.zas_ksinw_id) ORDER BY KSINW_NUM")
                  .arg(id);
    } else if (m_doc->m_nCurGrid == 0) {
        sql = QStringLiteral("SELECT KSINW_ID, KSINW_NAZWA, KSINW_WYR_LIT FROM KSIEGA_INW WHERE KSINW_ID in (SELECT distinct "
                             "inventorybookid FROM HOLDINGCHECKENTRY WHERE holdingcheckid=%1 AND status < 3) ORDER BY KSINW_NUM")
                  .arg(id);
    } else {
        sql = QStringLiteral("SELECT KSINW_ID, KSINW_NAZWA, KSINW_WYR_LIT FROM KSIEGA_INW WHERE KSINW_ID in (SELECT inventorybookid "
                             "FROM HOLDINGCHECKINVBOOK WHERE holdingcheckid=%1) ORDER BY KSINW_NUM")
                  .arg(id);
    }
    QList<QStringList> rows;
    if (!Sql::Rows(m_doc->Connection(), sql, rows)) {
        VeyMessageBox(QStringLiteral("Błąd podczas odczytu zakresu ksiąg inw. w skontrum!"), Vey::MB_OK | Vey::MB_ICONERROR);
        return false;
    }
    for (const QStringList& r : rows) {
        m_book->addItem(r.value(1), r.value(0).toInt());
        m_marks << r.value(2);
    }
    return true;
}

void CSkontrumInwForm::SelectBook(int index)
{
    m_book->setCurrentIndex(index);
    m_doc->m_strBook = m_book->currentText();
    m_code->clear();
    SetupList();
}

void CSkontrumInwForm::SetupList()
{
    m_grid->setRowCount(0);
    const int mode = m_doc->m_nCurGrid;
    static const char* const titles[] = {"Inwentaryzacja", "Skontrum - zakończenie", "Skontrum - raporty"};
    setWindowTitle(QString::fromUtf8(titles[qBound(0, mode, 2)]));
    const int id = m_doc->GetHoldingCheckId();
    QList<QStringList> rows;
    if (id > 0 && m_book->currentIndex() >= 0) {
        QString sql;
        if (m_doc->IsLegacy()) {
            sql = QStringLiteral("SELECT zas_nri_lit, '', zks_sygnat, opis_autor, opis_tytul, '', zas_nri FROM sk_lista "
                                 "WHERE sk_ski_id = %1 AND zas_ksinw_id = %2 ORDER BY zas_nri")
                      .arg(id)
                      .arg(BookId());
        } else {
            QString status = QStringLiteral("status < 3");
            if (mode == 2 && m_reportKind->currentIndex() == 1)
                status = QStringLiteral("status = 3");
            else if (mode == 2 && m_reportKind->currentIndex() == 2)
                status = QStringLiteral("status in (5, 4)");
            sql = QStringLiteral("SELECT zas_nri_lit, barcode, signature, author, title, titlepartnumber, inventorynumber "
                                 "FROM SK_LISTA_2 WHERE holdingcheckid = %1 AND inventorybookid = %2 AND %3 ORDER BY inventorynumber")
                      .arg(id)
                      .arg(BookId())
                      .arg(status);
        }
        (void)Sql::Rows(m_doc->Connection(), sql, rows);
    }
    m_grid->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < 6; ++c) {
            auto* item = new QTableWidgetItem(rows[r].value(c));
            if (c == 0)
                item->setData(Qt::UserRole, rows[r].value(6).toInt());
            m_grid->setItem(r, c, item);
        }
    }
    if (!rows.isEmpty())
        m_grid->selectRow(0);
    Layout();
}

void CSkontrumInwForm::Layout()
{
    const int mode = m_doc->m_nCurGrid;
    const bool rows = m_grid->rowCount() > 0;
    m_code->setVisible(mode == 0);
    m_markButton->setVisible(mode == 0);
    m_runButton->setVisible(mode == 0);
    m_runButton->setEnabled(mode == 0 && rows);
    m_finishButton->setVisible(mode == 1);
    m_reportKind->setVisible(mode == 2 && !m_doc->IsLegacy());
    m_code->setEnabled(mode == 0 && rows);
    m_markButton->setEnabled(mode == 0 && rows);
    m_infoButton->setEnabled(rows || mode == 2);
    m_book->setEnabled(m_book->count() > 0);
}

void CSkontrumInwForm::MarkFromEdit()
{
    if (m_doc->m_nCurGrid != 0)
        return;
    if (m_doc->IsLegacy()) {
        VeyMessageBox(QString::fromUtf8(kLegacyRefusal), Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    CSQLConnection* c = m_doc->Connection();
    const int id = m_doc->GetHoldingCheckId();
    const QString text = Stocktaking::NormalizeCode(m_code->text(), BookMark());
    if (text.isEmpty())
        return;
    const int kind = Stocktaking::ClassifyCode(c, id, text);
    if (kind == 0) {
        VeyMessageBox(QStringLiteral("Nie znaleziono egzemplarza o takim nr inwentarzowym ani kodzie kreskowym."),
                      Vey::MB_OK | Vey::MB_ICONINFORMATION);
        return;
    }
    if (kind < 0) {
        VeyMessageBox(QStringLiteral("Wystąpił błąd SQL."), Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    bool ok = true;
    const Stocktaking::EntryInfo entry = Stocktaking::DescribeEntry(c, id, kind == 1 ? 2 : 3, text, BookId(), &ok);
    if (!ok) {
        VeyMessageBox(QStringLiteral("Błąd podczas pobierania informacji o egzemplarzu."), Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    if (!entry.found) {
        VeyMessageBox(kind == 1 ? QStringLiteral("W bieżącym raporcie skontrum, w danej księdze inwentarzowej nie ma numeru "
                                                 "inwentarzowego o Nr=%1.")
                                      .arg(text)
                                : QStringLiteral("W bieżącym raporcie skontrum, w danej księdze inwentarzowej nie ma numeru "
                                                 "zasobu o kodzie kreskowym %1.")
                                      .arg(text),
                      Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    switch (entry.status) {
    case Stocktaking::Found:
        VeyMessageBox(QStringLiteral("Egzemplarz został już zainwentaryzowany."), Vey::MB_OK | Vey::MB_ICONINFORMATION);
        return;
    case Stocktaking::Withdrawn:
        VeyMessageBox(QStringLiteral("Nie podlega inwentaryzacji - ubytek."), Vey::MB_OK | Vey::MB_ICONINFORMATION);
        return;
    case Stocktaking::Loaned:
        VeyMessageBox(QStringLiteral("Nie podlega inwentaryzacji - wypożyczony."), Vey::MB_OK | Vey::MB_ICONINFORMATION);
        return;
    default: break;
    }
    if (VeyMessageBox(QStringLiteral("Czy na pewno zainwentaryzować podany egzemplarz?\n\n%1").arg(entry.description),
                      Vey::MB_YESNO | Vey::MB_ICONQUESTION) != Vey::IDYES)
        return;
    Stocktaking::MarkResult result = Stocktaking::MarkResult::Error;
    Stocktaking::MarkByInventoryNumber(c, id, entry.inventoryNumber, entry.bookId, &result);
    if (result == Stocktaking::MarkResult::Closed) {
        // Closed at another workstation meanwhile: the mark is refused.
        VeyMessageBox(QStringLiteral("Skontrum zostało zakończone"));
        SetStocktakingOpen(0);
        CloseWindow();
        return;
    }
    if (result != Stocktaking::MarkResult::Marked && result != Stocktaking::MarkResult::NotFound)
        VeyMessageBox(QStringLiteral("Błąd inwentaryzacji pozycji"), Vey::MB_OK | Vey::MB_ICONERROR);
    Refresh();
    m_code->clear();
    m_code->setFocus();
}

void CSkontrumInwForm::MarkCurrentRow()
{
    if (m_doc->m_nCurGrid != 0 || m_grid->currentRow() < 0)
        return;
    if (m_doc->IsLegacy()) {
        VeyMessageBox(QString::fromUtf8(kLegacyRefusal), Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    const int number = m_grid->item(m_grid->currentRow(), 0)->data(Qt::UserRole).toInt();
    bool ok = true;
    const Stocktaking::EntryInfo entry =
        Stocktaking::DescribeEntry(m_doc->Connection(), m_doc->GetHoldingCheckId(), 2, QString::number(number), BookId(), &ok);
    if (!entry.found)
        return;
    if (VeyMessageBox(QStringLiteral("Czy na pewno zainwentaryzować podany egzemplarz?\n\n%1").arg(entry.description),
                      Vey::MB_YESNO | Vey::MB_ICONQUESTION) != Vey::IDYES)
        return;
    Stocktaking::MarkResult result = Stocktaking::MarkResult::Error;
    Stocktaking::MarkByInventoryNumber(m_doc->Connection(), m_doc->GetHoldingCheckId(), number, BookId(), &result);
    if (result == Stocktaking::MarkResult::Closed) {
        VeyMessageBox(QStringLiteral("Skontrum zostało zakończone"));
        SetStocktakingOpen(0);
        CloseWindow();
        return;
    }
    Refresh();
}

void CSkontrumInwForm::Refresh()
{
    const int mode = m_doc->m_nCurGrid;
    const int row = m_grid->currentRow();
    SetupList();
    if (mode == 1) {
        RunClose();
        return;
    }
    if (mode == 2) {
        if (m_grid->rowCount() > 0)
            m_grid->selectRow(qMin(row, m_grid->rowCount() - 1));
        return;
    }
    if (m_grid->rowCount() > 0) {
        m_grid->selectRow(qMax(0, qMin(row, m_grid->rowCount() - 1)));
        return;
    }
    // The book is done: the next one, or the close when nothing is left anywhere.
    FillBooks();
    if (Stocktaking::RemainingCount(m_doc->Connection(), m_doc->GetHoldingCheckId()) == 0) {
        VeyMessageBox(QStringLiteral("Wszystkie egzemplarze objęte skontrum zostały zinwentaryzowane!"),
                      Vey::MB_OK | Vey::MB_ICONINFORMATION);
        RunClose();
        return;
    }
    if (m_book->count() == 0)
        return;
    SelectBook(0);
}

void CSkontrumInwForm::RunClose()
{
    if (m_closing)
        return;
    m_closing = true;
    const int id = m_doc->GetHoldingCheckId();
    const bool legacy = m_doc->IsLegacy();
    CStocktakingFinishDlg dlg(this, m_doc->Connection(), id, legacy);
    if (dlg.exec() != QDialog::Accepted) {
        m_doc->m_nCurGrid = 0;
        m_closing = false;
        FillBooks();
        if (m_book->count() > 0)
            SelectBook(0);
        else
            SetupList();
        return;
    }
    const Stocktaking::CloseFields f = dlg.Fields();
    if (!m_doc->Close(f.endDate, f.startNote, f.endNote, f.committee, f.committeeNotes, f.inspectionBasis, f.attachments)) {
        VeyMessageBox(QStringLiteral("Wystąpił błąd. Nie udało się zakończyć skontrum."), Vey::MB_OK | Vey::MB_ICONERROR);
        m_closing = false;
        return;
    }
    SetStocktakingOpen(0);
    if (VeyApp().m_settings) {
        int count = 0;
        if (Sql::ScalarInt(m_doc->Connection(), QStringLiteral("select count(*) from HOLDINGCHECK"), count) && count > 0)
            VeyApp().m_settings->m_nStocktakingCount = count;
    }
    VeyMessageBox(QStringLiteral("Skontrum zostało zakończone - raport ze skontrum jest gotowy."), Vey::MB_OK | Vey::MB_ICONINFORMATION);
    m_doc->SetHoldingCheck(id, legacy);
    FillBooks();
    if (m_book->count() > 0)
        m_book->setCurrentIndex(0);
    SetupList();
    m_closing = false;
}

void CSkontrumInwForm::ShowInfo()
{
    const int id = m_doc->GetHoldingCheckId();
    if (m_doc->IsLegacy()) {
        VeyMessageBox(QString::fromUtf8(kLegacyRefusal), Vey::MB_OK | Vey::MB_ICONINFORMATION);
        return;
    }
    QStringList lines;
    const struct {
        int kind;
        const char* label;
    } kinds[] = {{1, "Podlegające skontrum"}, {2, "Zainwentaryzowane"}, {3, "Wypożyczone"}, {4, "Braki"}, {5, "Braki bezwzględne"}};
    for (const auto& k : kinds) {
        int count = 0;
        QString value;
        Stocktaking::CountEntries(m_doc->Connection(), id, 0, k.kind, count, value);
        lines << (k.kind >= 4 ? QStringLiteral("%1: %2 (wartość %3)").arg(QString::fromUtf8(k.label)).arg(count).arg(value)
                              : QStringLiteral("%1: %2").arg(QString::fromUtf8(k.label)).arg(count));
    }
    VeyMessageBox(lines.join(QLatin1Char('\n')), Vey::MB_OK | Vey::MB_ICONINFORMATION);
}

void CSkontrumInwForm::CloseWindow()
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->close();
    else
        close();
}

void CSkontrumInwForm::RunMarkDialog()
{
    if (m_doc->IsLegacy()) {
        VeyMessageBox(QString::fromUtf8(kLegacyRefusal), Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    if (StocktakingState::GetParamInt(*m_doc->Connection()) == 0) {
        VeyMessageBox(QStringLiteral("Skontrum zostało zakończone"));
        SetStocktakingOpen(0);
        CloseWindow();
        return;
    }
    const QString initial = m_grid->currentRow() >= 0 ? m_grid->item(m_grid->currentRow(), 0)->data(Qt::UserRole).toString() : QString();
    CStocktakingMarkDlg dlg(this, m_doc.get(), m_doc->IsLegacy(), true, initial, m_book->currentIndex(), m_marks);
    dlg.m_afterMark = [] {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* form = qobject_cast<CSkontrumInwForm*>(w))
                form->Refresh();
    };
    dlg.exec();
}
