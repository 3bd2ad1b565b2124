/*
 * Lets the user preview the catalogue cards built from one description, set how many and which
 * cards are made, and print them. The widgets hold the settings while the dialog is open: they are
 * filled from m_settings at the start and read back before each build, so m_settings and m_cards
 * are as fresh as the last BuildCards. A build runs at opening, on return to the preview tab and
 * before printing; the preview, the card number and the print then work from the same m_cards. The
 * description is used through a pointer and must outlive the dialog. The settings are written back
 * for the next time on closing, not on printing.
 */
#include "CCardPrintDlg.h"

#include "CatalogueCardPainter.h"
#include "catalog/Opis.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/VeyMessageBox.h"
#include "ui/CVEYCheckGroupBox.h"
#include "ui/CVEYColorStatic.h"
#include "ui/CVEYEdit.h"
#include "ui/CVEYPrinter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtMath>

namespace {

// Gives 0 for an empty field or one that is not a whole number, as toInt does on failure, so a
// cleared field counts as no cards or a 0 mm offset.
int FieldInt(const QLineEdit* edit)
{
    return edit->text().trimmed().toInt();
}

CVEYEdit* NumberEdit(QWidget* parent)
{
    auto* e = new CVEYEdit(parent);
    e->SetType(2, true);
    // Four characters at most, so a typed number can't go above 9999.
    e->setMaxLength(4);
    return e;
}

} // namespace

// Builds the controls and their connections, without a description or saved settings; InitDialog
// brings those in when exec is called.
CCardPrintDlg::CCardPrintDlg(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Wydruk kart"));
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // The default printer, looked up without a dialog.
    CVEYPrinter::CopyPrinterSettings(CVEYPrinter::ApplicationPrinter(), *m_printer);

    // The dialog is held as a callable that OnPrint tests before use. The flag is raised here, not
    // in OnPrint, so it tells that this very function ran; with another callable in its place it
    // stays false and no PDF file is announced.
    m_printDialog = [this](QPrinter& printer) {
        m_chosenInDialog = true;
        return CVEYPrinter::RunPrintDialog(printer, QStringLiteral("Karty katalogowe"), this, [](QPrintDialog& dialog) {
            // Ranges and selections are switched off because OnPrint hands over the whole of
            // m_cards, whatever pages might be picked.
            dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
            dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
            dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
        });
    };
    m_pageSetupDialog = [this](QPrinter& printer) {
        QPageSetupDialog dialog(&printer, this);
        return dialog.exec() == QDialog::Accepted;
    };

    m_tabs = new QTabWidget(this);

    // "Podgląd": the preview pane and the card number.
    auto* previewPage = new QWidget;
    // Made without a parent: setWidget below gives it to the scroll area, which then owns it.
    m_preview = new CVEYColorStatic;
    m_preview->setObjectName(QStringLiteral("c1443"));
    m_preview->m_drawPreview = [this](QPainter& painter, const QRect& area) { DrawPreview(painter, area); };
    m_previewScroll = new QScrollArea(previewPage);
    m_previewScroll->setWidget(m_preview);
    m_previewScroll->setBackgroundRole(QPalette::Dark);
    m_cardNo = new QSpinBox(previewPage);
    m_cardNo->setObjectName(QStringLiteral("c1008"));
    // Stays at 0 to 0 until BuildCards knows how many cards there are.
    m_cardNo->setRange(0, 0);
    // With typing blocked the number changes by steps, within the range BuildCards sets.
    if (auto* e = m_cardNo->findChild<QLineEdit*>())
        e->setReadOnly(true);
    m_total = new QLineEdit(previewPage);
    m_total->setObjectName(QStringLiteral("c1023"));
    m_total->setReadOnly(true);
    m_total->setMaximumWidth(80);
    auto* numbers = new QHBoxLayout;
    numbers->addWidget(new QLabel(QStringLiteral("Nr Karty"), previewPage));
    numbers->addWidget(m_cardNo);
    numbers->addSpacing(16);
    numbers->addWidget(new QLabel(QStringLiteral("Całość"), previewPage));
    numbers->addWidget(m_total);
    numbers->addStretch(1);
    auto* pl = new QVBoxLayout(previewPage);
    pl->addWidget(m_previewScroll, 1);
    pl->addLayout(numbers);
    m_tabs->addTab(previewPage, QStringLiteral("Podgląd"));

    // "Ustawienia": position, copies, paper, options, call numbers.
    auto* settingsPage = new QWidget;
    m_left = NumberEdit(settingsPage);
    m_top = NumberEdit(settingsPage);
    auto* position = new QGroupBox(QStringLiteral("Położenie karty [mm]"), settingsPage);
    auto* posForm = new QFormLayout(position);
    posForm->addRow(QStringLiteral("Lewy:"), m_left);
    posForm->addRow(QStringLiteral("Górny:"), m_top);

    m_withoutHeading = NumberEdit(settingsPage);
    m_mainHeading = NumberEdit(settingsPage);
    m_otherHeadings = NumberEdit(settingsPage);
    m_subjectHeadings = NumberEdit(settingsPage);
    m_titleCards = NumberEdit(settingsPage);
    auto* copies = new QGroupBox(QStringLiteral("Liczba kart"), settingsPage);
    auto* copiesForm = new QFormLayout(copies);
    copiesForm->addRow(QStringLiteral("Bez hasła:"), m_withoutHeading);
    copiesForm->addRow(QStringLiteral("Z pierwszym formalnym:"), m_mainHeading);
    copiesForm->addRow(QStringLiteral("Z pozostałymi formalnymi:"), m_otherHeadings);
    copiesForm->addRow(QStringLiteral("Z przedmiotowymi:"), m_subjectHeadings);
    copiesForm->addRow(QStringLiteral("Z tytułami:"), m_titleCards);

    auto* paper = new QGroupBox(QStringLiteral("Papier"), settingsPage);
    // The two radio buttons share the parent group, so Qt keeps them exclusive and reading one of
    // them is enough.
    m_landscape = new QRadioButton(QStringLiteral("Pozioma"), paper);
    m_portrait = new QRadioButton(QStringLiteral("Pionowa"), paper);
    m_perforated = new QCheckBox(QStringLiteral("Papier perforowany"), paper);
    m_perSheet = new QSpinBox(paper);
    m_perSheet->setObjectName(QStringLiteral("c1875"));
    m_perSheet->setRange(3, 4);
    m_perSheet->setValue(3);
    m_printerSetup = new QPushButton(QStringLiteral("&Ustawienia drukarki"), paper);
    m_printerSetup->setAutoDefault(false);
    auto* paperGrid = new QGridLayout(paper);
    paperGrid->addWidget(m_landscape, 0, 0);
    paperGrid->addWidget(m_portrait, 0, 1);
    paperGrid->addWidget(m_perforated, 1, 0);
    paperGrid->addWidget(m_perSheet, 1, 1);
    paperGrid->addWidget(m_printerSetup, 2, 0, 1, 2);

    m_annotations = new QCheckBox(QStringLiteral("Drukuj adnotacje"), settingsPage);
    m_subjects = new QCheckBox(QStringLiteral("Drukuj hasła przedmiotowe"), settingsPage);
    m_callNumbers = new QCheckBox(QStringLiteral("Drukuj sygnatury"), settingsPage);

    m_inventoryGroup = new CVEYCheckGroupBox(QStringLiteral("Drukuj sygnatury i numery inwentarzowe"), settingsPage);
    m_callNumberCombo = new QComboBox(m_inventoryGroup);
    m_callNumberCombo->setObjectName(QStringLiteral("c1630"));
    m_inventory = new QLineEdit(m_inventoryGroup);
    m_inventory->setObjectName(QStringLiteral("c1631"));
    m_inventory->setReadOnly(true);
    m_inventory->setAutoFillBackground(true);
    m_callNumberLabel = new QLabel(QStringLiteral("Sygnatura:"), m_inventoryGroup);
    m_inventoryLabel = new QLabel(QStringLiteral("Numery inw.:"), m_inventoryGroup);
    auto* groupForm = new QFormLayout(m_inventoryGroup);
    groupForm->setContentsMargins(9, 26, 9, 9);
    groupForm->addRow(m_callNumberLabel, m_callNumberCombo);
    groupForm->addRow(m_inventoryLabel, m_inventory);

    auto* options = new QVBoxLayout;
    options->addWidget(m_annotations);
    options->addWidget(m_subjects);
    options->addWidget(m_callNumbers);
    options->addWidget(m_inventoryGroup);
    options->addStretch(1);
    auto* leftColumn = new QVBoxLayout;
    leftColumn->addWidget(position);
    leftColumn->addWidget(paper);
    leftColumn->addStretch(1);
    auto* sl = new QHBoxLayout(settingsPage);
    sl->addLayout(leftColumn);
    sl->addWidget(copies, 0, Qt::AlignTop);
    sl->addLayout(options, 1);
    m_tabs->addTab(settingsPage, QStringLiteral("Ustawienia"));

    m_print = new QPushButton(QStringLiteral("&Drukuj"), this);
    m_close = new QPushButton(QStringLiteral("&Zamknij"), this);
    CVEYEdit::MarkAsCancel(m_close);
    m_print->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_print);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(m_tabs, 1);
    layout->addLayout(buttons);
    m_inventoryGroup->setMinimumWidth(QFontMetrics(m_inventoryGroup->font())
                                          .horizontalAdvance(QStringLiteral("Drukuj sygnatury i numery inwentarzowe")) + 80);
    resize(780, 460);

    if (VeyApp().m_settings)
        VeyApp().m_settings->SetDlgFont(this);

    // The group box takes over the call-number controls and starts unticked.
    m_inventoryGroup->Init();
    for (QWidget* w : {static_cast<QWidget*>(m_callNumberCombo), static_cast<QWidget*>(m_callNumberLabel),
                       static_cast<QWidget*>(m_inventoryLabel), static_cast<QWidget*>(m_inventory)})
        m_inventoryGroup->AddControl(w);
    m_inventoryGroup->SetCheck(0);

    // Connected last on purpose: adding the first tab or changing a value above already emits
    // signals, and the slots would then run on controls not yet created.
    connect(m_tabs, &QTabWidget::currentChanged, this, &CCardPrintDlg::OnTabChanged);
    connect(m_cardNo, &QSpinBox::valueChanged, this, &CCardPrintDlg::OnCardNumberChanged);
    connect(m_callNumberCombo, &QComboBox::currentIndexChanged, this, &CCardPrintDlg::OnCallNumberChanged);
    connect(m_inventoryGroup, &CVEYCheckGroupBox::CheckClicked, this, &CCardPrintDlg::OnInventoryGroupClicked);
    connect(m_perforated, &QCheckBox::toggled, this, &CCardPrintDlg::OnPerforatedClicked);
    connect(m_print, &QPushButton::clicked, this, &CCardPrintDlg::OnPrint);
    connect(m_printerSetup, &QPushButton::clicked, this, &CCardPrintDlg::OnPrinterSetup);
    connect(m_close, &QPushButton::clicked, this, &CCardPrintDlg::OnClose);
}

CCardPrintDlg::~CCardPrintDlg() = default;

// Does nothing without a description. The dialog is modal and lives on the stack, so the caller's
// description is needed just until this returns.
void CCardPrintDlg::PrintCards(QWidget* parent, Opis* opis)
{
    if (!opis)
        return;
    CCardPrintDlg dlg(parent);
    dlg.SetDescription(opis);
    dlg.exec();
}

// Opens one dialog after another, in the order of the list: the next description comes up when the
// dialog of the one before is closed. Without a connection the main one is used.
void CCardPrintDlg::PrintCards(QWidget* parent, const QList<int>& descriptionIds, CSQLConnection* connection)
{
    if (!connection)
        connection = &VeyApp().m_mainConnection;
    for (int id : descriptionIds) {
        Opis opis;
        // Ids that are not positive, and descriptions that give no row, are passed over without a
        // message, and the rest still follow.
        if (id <= 0 || opis.Load(id, connection) != Loaded::Row)
            continue;
        PrintCards(parent, &opis);
    }
}

// True for major types 6 and 7. Decides which of the two call-number options is shown and whether
// inventory numbers may reach the cards; without a description the type counts as 0, so the answer
// is false.
bool CCardPrintDlg::CardFileType() const
{
    const int major = m_opis ? m_opis->MajorType() : 0;
    return major == 6 || major == 7;
}

// The description's own connection if it has one, so that its copies are read from the same
// database; otherwise the main one.
CSQLConnection* CCardPrintDlg::Connection() const
{
    return m_opis && m_opis->connection ? m_opis->connection : &VeyApp().m_mainConnection;
}

// The settings are read and the cards built before the window shows, on each exec anew.
int CCardPrintDlg::exec()
{
    InitDialog();
    return QDialog::exec();
}

void CCardPrintDlg::InitDialog()
{
    // Card-file descriptions and periodicals print their own call number; the others may print the
    // call number and inventory numbers of their copies.
    const bool cardFile = CardFileType();
    m_inventoryGroup->setVisible(!cardFile);
    m_callNumbers->setVisible(cardFile);
    // Must come before the settings are read: a change of tab here calls OnTabChanged, whose
    // BuildCards reads the fields into m_settings. After Read it would overwrite the saved
    // settings with the old contents of the fields.
    m_tabs->setCurrentIndex(0);
    m_settings.Read();
    WriteFields();
    // The entries have to be in place before BuildCards below, which takes the chosen one from
    // them.
    if (!cardFile && m_inventoryGroup->GetCheck())
        FillCallNumbers();
    // Called by hand, as toggled is not emitted when the saved state equals the one the box
    // already had.
    OnPerforatedClicked();
    BuildCards();
}

// Puts m_settings into the controls; the counterpart of ReadFields, so a setting added to one
// belongs in the other too.
void CCardPrintDlg::WriteFields()
{
    const CatalogueCardSettings& s = m_settings;
    m_left->setText(QString::number(s.left));
    m_top->setText(QString::number(s.top));
    m_withoutHeading->setText(QString::number(s.withoutHeading));
    m_mainHeading->setText(QString::number(s.mainHeading));
    m_otherHeadings->setText(QString::number(s.otherHeadings));
    m_subjectHeadings->setText(QString::number(s.subjectHeadings));
    m_titleCards->setText(QString::number(s.titleCards));
    m_portrait->setChecked(s.portrait);
    m_landscape->setChecked(!s.portrait);
    m_perforated->setChecked(s.perforated);
    // The spin box holds 3 to 4, so a saved value outside that is moved to the nearer end: 0 shows
    // as 3, and ReadFields then takes 3.
    m_perSheet->setValue(s.perSheet);
    m_annotations->setChecked(s.annotations);
    m_subjects->setChecked(s.subjects);
    m_callNumbers->setChecked(s.callNumbers);
    m_inventoryGroup->SetCheck(s.inventoryNumbers ? 1 : 0);
}

// Takes the controls back into m_settings. Landscape is not read, being the opposite of portrait.
// Hidden or disabled controls are read as well, so their settings survive a session in which they
// could not be used.
void CCardPrintDlg::ReadFields()
{
    CatalogueCardSettings& s = m_settings;
    s.left = FieldInt(m_left);
    s.top = FieldInt(m_top);
    s.withoutHeading = FieldInt(m_withoutHeading);
    s.mainHeading = FieldInt(m_mainHeading);
    s.otherHeadings = FieldInt(m_otherHeadings);
    s.subjectHeadings = FieldInt(m_subjectHeadings);
    s.titleCards = FieldInt(m_titleCards);
    s.portrait = m_portrait->isChecked();
    s.perforated = m_perforated->isChecked();
    s.perSheet = m_perSheet->value();
    s.annotations = m_annotations->isChecked();
    s.subjects = m_subjects->isChecked();
    s.callNumbers = m_callNumbers->isChecked();
    s.inventoryNumbers = m_inventoryGroup->GetCheck() != 0;
}

// Reads the fields, makes the whole set of cards anew and goes back to the first one. Without a
// description the set is empty.
void CCardPrintDlg::BuildCards()
{
    ReadFields();
    m_cards.clear();
    if (m_opis) {
        const int index = m_callNumberCombo->currentIndex();
        // Points into m_entries, so it holds only until FillCallNumbers or an unticked group
        // clears that list; it is not kept beyond this call. With the option off or nothing
        // selected (index -1) it is null.
        const CallNumberEntry* chosen =
            m_settings.inventoryNumbers && index >= 0 && index < m_entries.size() ? &m_entries[index] : nullptr;
        // The inventory option is dropped on a copy, for card-file types. Changing m_settings
        // itself would lose the user's choice for other descriptions when OnClose writes it.
        CatalogueCardSettings s = m_settings;
        s.inventoryNumbers = s.inventoryNumbers && !CardFileType();
        m_cards = CatalogueCards::BuildCards(CatalogueCards::SourceOf(*m_opis, s, chosen), s);
    }
    const int count = int(m_cards.size());
    // Keeps setRange and setValue from calling OnCardNumberChanged halfway; the preview is sized
    // and redrawn once, below. Five cards give the range 1 to 5 and the value 1, no cards give 0
    // to 0.
    const QSignalBlocker block(m_cardNo);
    m_cardNo->setRange(count > 0 ? 1 : 0, count);
    m_cardNo->setValue(count > 0 ? 1 : 0);
    m_total->setText(QString::number(count));
    SizePreview();
    m_preview->update();
}

// Reads the copies of the description again and lists their call numbers. Row i of the combo box
// is m_entries[i], a match that OnCallNumberChanged and BuildCards rely on.
void CCardPrintDlg::FillCallNumbers()
{
    // Adding the first item to an empty combo box selects it and would emit a change; the slot is
    // called once at the end instead, when list and entries agree.
    const QSignalBlocker block(m_callNumberCombo);
    m_callNumberCombo->clear();
    m_entries.clear();
    QList<CardCopy> copies;
    // A description without a positive id has no copies to look up; then, or when the reading
    // fails, the list stays empty.
    if (m_opis && m_opis->GetId() > 0 && CatalogueCards::ReadCopies(Connection(), m_opis->GetId(), copies))
        m_entries = CatalogueCards::InventoryRuns(copies);
    for (const CallNumberEntry& e : std::as_const(m_entries))
        m_callNumberCombo->addItem(e.callNumber);
    m_callNumberCombo->setCurrentIndex(m_entries.isEmpty() ? -1 : 0);
    OnCallNumberChanged(m_callNumberCombo->currentIndex());
}

void CCardPrintDlg::SetInventoryColour(const QColor& colour)
{
    QPalette pal = m_inventory->palette();
    pal.setColor(QPalette::Base, colour);
    m_inventory->setPalette(pal);
}

// Shows the inventory numbers of the chosen call number. An index outside the entries, such as -1
// for an empty list, clears the field and gives it the button colour.
void CCardPrintDlg::OnCallNumberChanged(int index)
{
    if (index < 0 || index >= m_entries.size()) {
        m_inventory->clear();
        SetInventoryColour(palette().color(QPalette::Button));
        return;
    }
    const QString text = m_entries.at(index).inventoryText;
    m_inventory->setText(text);
    // Red: the text will be shortened on the card.
    const int limit = CatalogueCards::InventoryLimit(m_opis ? m_opis->ukd.trimmed() : QString());
    // A text exactly as long as the limit is still green: were the limit 40, then 40 characters
    // would be green and 41 red.
    SetInventoryColour(text.size() > limit ? QColor(Qt::red) : QColor(Qt::green));
}

// Ticking reads the copies, unticking forgets them. The cards are not rebuilt here; that waits for
// the preview tab or for printing.
void CCardPrintDlg::OnInventoryGroupClicked()
{
    if (m_inventoryGroup->GetCheck()) {
        FillCallNumbers();
        return;
    }
    // With the signals blocked OnCallNumberChanged does not run, so the field and its colour are
    // reset here by hand.
    const QSignalBlocker block(m_callNumberCombo);
    m_callNumberCombo->clear();
    m_entries.clear();
    m_inventory->clear();
    SetInventoryColour(palette().color(QPalette::Button));
}

void CCardPrintDlg::OnPerforatedClicked()
{
    m_perSheet->setEnabled(m_perforated->isChecked());
}

void CCardPrintDlg::OnTabChanged(int index)
{
    // Back on the preview the cards are built again from the settings.
    if (index == 0)
        BuildCards();
}

// Another card of the same set is shown, so nothing is rebuilt; but its page may hold a different
// number of cards, hence the new size.
void CCardPrintDlg::OnCardNumberChanged()
{
    SizePreview();
    m_preview->update();
}

// Fits the preview to the page of the current card, from m_settings as last read by BuildCards.
// With no cards n is 0, and qMax still leaves room for one card.
void CCardPrintDlg::SizePreview()
{
    const int n = m_cardNo->text().toInt();
    const int onPage = qMax(1, CatalogueCards::CardsOnPage(n - 1, int(m_cards.size()), m_settings.perforated,
                                                           m_settings.perSheet));
    // One unit of margin above and below, a full step for each card but the last, and the last
    // card's own height: three cards take 2 steps, one card height and 2 units.
    double height = 1 + CatalogueCardPainter::kCardStep * (onPage - 1) + CatalogueCardPainter::kCardHeight + 1;
    // On perforated paper the last card also gets the gap after it, so three cards take 3 full
    // steps and the 2 units.
    if (m_settings.perforated)
        height += CatalogueCardPainter::kCardStep - CatalogueCardPainter::kCardHeight;
    const double s = CatalogueCardPainter::kPreviewScale;
    m_preview->setFixedSize(qCeil((CatalogueCardPainter::kCardWidth + 2 + 14) * s), qCeil(height * s));
}

// Draws nothing while the card number is 0 or beyond the set, as when no cards were built.
void CCardPrintDlg::DrawPreview(QPainter& painter, const QRect&)
{
    bool ok = false;
    const int n = m_cardNo->text().trimmed().toInt(&ok);
    if (!ok || n <= 0 || n > m_cards.size())
        return;
    CatalogueCardPainter cards(painter, CatalogueCardPainter::kPreviewScale, true);
    // The page is found from the card's index, counted from 0. The offset of (1, 1) is the margin
    // that SizePreview allowed for; the two have to change together.
    cards.DrawPage(m_cards, n - 1, m_settings.perforated, m_settings.perSheet, QPointF(1, 1));
}

void CCardPrintDlg::OnPrint()
{
    // The cards as the settings stand now, also when they were changed on the settings page.
    BuildCards();
    if (m_cards.isEmpty())
        return;
    // The radio buttons decide the orientation, so it is set before the print dialog opens and the
    // dialog starts from it.
    m_printer->setPageOrientation(m_portrait->isChecked() ? QPageLayout::Portrait : QPageLayout::Landscape);
    // Cleared for each print, or the dialog of an earlier one would still count.
    m_chosenInDialog = false;
    // A cancelled dialog or a printer that can't be printed to ends here, before any card is
    // drawn.
    if (!m_printDialog || !m_printDialog(*m_printer) || !CVEYPrinter::CanPrintTo(*m_printer))
        return;
    switch (CatalogueCardPainter::Print(*m_printer, m_cards, m_settings)) {
    case CatalogueCardPainter::PrintResult::Printed:
        if (m_chosenInDialog)
            CVEYPrinter::TellPdfFile(*m_printer);
        break;
    case CatalogueCardPainter::PrintResult::NoDevice:
        VeyMessageBox(QStringLiteral("Wystąpił błąd alokacji kontekstu drukarki !"), Vey::MB_OK | Vey::MB_ICONINFORMATION);
        break;
    case CatalogueCardPainter::PrintResult::PrinterError:
        VeyMessageBox(QStringLiteral("Wystąpił błąd obsługi drukarki (%1) !").arg(int(m_printer->printerState())),
                      Vey::MB_OK | Vey::MB_ICONERROR);
        break;
    }
}

// Passes the orientation to the page setup and, once that is accepted, takes it back into the
// radio buttons. Cancelling leaves the buttons alone. Other choices stay in m_printer for the next
// print.
void CCardPrintDlg::OnPrinterSetup()
{
    m_printer->setPageOrientation(m_portrait->isChecked() ? QPageLayout::Portrait : QPageLayout::Landscape);
    if (!m_pageSetupDialog || !m_pageSetupDialog(*m_printer))
        return;
    const bool portrait = m_printer->pageLayout().orientation() == QPageLayout::Portrait;
    m_portrait->setChecked(portrait);
    m_landscape->setChecked(!portrait);
}

// Saves the settings as they stand in the fields, including changes made since the last build. The
// result is Rejected although they are kept; PrintCards doesn't look at it.
void CCardPrintDlg::OnClose()
{
    ReadFields();
    m_settings.Write();
    if (m_opis) {
        // The description goes back to its own card.
        m_opis->SetDefaultFlags();
        m_opis->BuildCardLines();
    }
    done(QDialog::Rejected);
}
