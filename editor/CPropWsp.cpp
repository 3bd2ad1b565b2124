/*
 * Edits a range of terrestrial or celestial coordinates on one or two tab pages and returns the
 * chosen page's text. Any change of a control leads to the page's Update, which reads the controls
 * into m_entry, previews, completes, writes back and validates. The verdict travels by
 * validityChanged to the sheet, which lets only the page in view switch "Zapisz". Write-backs
 * block signals, so that one change does not start a second Update. accept() stores the text that
 * Result() later hands out.
 */
#include "CPropWsp.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "ui/CVEYComboBox.h"
#include "ui/CVEYEdit.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// Pixel height of an edit for the font size in the settings: up to 8 gives 22, 9 to 11 gives 24,
// 12 and more gives 27. Without settings the size counts as 10, hence 24.
int EditHeight()
{
    const CProgramSettings* s = VeyApp().m_settings;
    const int size = s ? s->m_nFontSize : 10;
    return size <= 8 ? 22 : size >= 12 ? 27 : 24;
}

// Skips equal text because setText moves the cursor to the end, which would disturb typing. The
// blocker keeps textChanged from calling Update again while Write is still going through the rows.
void SetText(QLineEdit* edit, const QString& text)
{
    if (edit->text() == text)
        return;
    const QSignalBlocker block(edit);
    edit->setText(text);
}

// The edit typed in: the one with the focus when it is on this page, else the one that changed.
QWidget* Focused(QWidget* page, QWidget* changed)
{
    // The focus may be nowhere or outside this page, for instance when an edit is changed by code;
    // then the edit that sent the signal counts as the one typed in.
    QWidget* f = QApplication::focusWidget();
    return f && page->isAncestorOf(f) ? f : changed;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------

CPropWspPage::CPropWspPage(QWidget* parent)
    : QWidget(parent)
{
}

// Builds an edit named after its control id, 1897 becoming "c1897", and ties its changes to
// Update. A limit of 0 sets no maximum length. Update reads all the controls of the page, so no
// text may be put into an edit before the constructor has made them all.
CVEYEdit* CPropWspPage::MakeEdit(int control, int limit, int width)
{
    auto* e = new CVEYEdit(this);
    e->setObjectName(QStringLiteral("c%1").arg(control));
    if (limit > 0)
        e->setMaxLength(limit);
    e->setFixedSize(width, EditHeight());
    connect(e, &QLineEdit::textChanged, this, [this, e] { Update(Focused(this, e)); });
    return e;
}

void CPropWspPage::ShowPreview(const QString& text)
{
    m_preview->setText(text);
}

// Keeps the verdict for accept(), colours the preview and emits on every call, even when nothing
// changed: the sheet relies on this to set "Zapisz" again after a tab change.
void CPropWspPage::ShowValidity(bool valid)
{
    m_bValid = valid;
    QPalette p = m_preview->palette();
    p.setColor(QPalette::WindowText, valid ? QColor(0, 0x40, 0) : QColor(0xFA, 0, 0));
    m_preview->setPalette(p);
    emit validityChanged(valid);
}

// ---------------------------------------------------------------------------------------------------------
// Terrestrial

CPropWspZiemi::CPropWspZiemi(QWidget* parent)
    : CPropWspPage(parent)
{
    static const int combos[4] = {1880, 1888, 1881, 1890};
    static const int degrees[4] = {1897, 1900, 1903, 1906};
    static const int minutes[4] = {1898, 1901, 1904, 1907};
    static const int seconds[4] = {1899, 1902, 1905, 1908};
    auto* layout = new QVBoxLayout(this);
    for (int group = 0; group < 2; ++group) {
        auto* box = new QGroupBox(group == 0 ? QStringLiteral("Długość geograficzna") : QStringLiteral("Szerokość geograficzna"), this);
        auto* row = new QHBoxLayout(box);
        for (int k = 0; k < 2; ++k) {
            // Rows 0 and 1 are the two ends of the longitude, 2 and 3 those of the latitude. Group
            // 1 with k = 0 gives row 2: control 1881, items N and S, two digits for degrees.
            const int r = group * 2 + k;
            if (k == 1)
                row->addWidget(new QLabel(QStringLiteral("__"), box));
            m_hemisphere[r] = new CVEYComboBox(this);
            m_hemisphere[r]->setObjectName(QStringLiteral("c%1").arg(combos[r]));
            m_hemisphere[r]->addItems(group == 0 ? QStringList{"E", "W"} : QStringList{"N", "S"});
            // Adding items to an empty combo selects the first one; -1 restores "nothing chosen".
            m_hemisphere[r]->setCurrentIndex(-1);
            m_degrees[r] = MakeEdit(degrees[r], group == 0 ? 3 : 2, 50);
            m_minutes[r] = MakeEdit(minutes[r], 2, 50);
            m_seconds[r] = MakeEdit(seconds[r], 2, 50);
            row->addWidget(m_hemisphere[r]);
            row->addWidget(m_degrees[r]);
            row->addWidget(new QLabel(QStringLiteral("°"), box));
            row->addWidget(m_minutes[r]);
            row->addWidget(new QLabel(QStringLiteral("'"), box));
            row->addWidget(m_seconds[r]);
            row->addWidget(new QLabel(QStringLiteral("\""), box));
            connect(m_hemisphere[r], &QComboBox::activated, this, [this, r] { OnHemisphere(r); });
        }
        layout->addWidget(box);
    }
    m_preview = new QLabel(this);
    m_preview->setObjectName(QStringLiteral("c1909"));
    layout->addWidget(m_preview);
    layout->addStretch(1);
    if (VeyApp().m_settings)
        VeyApp().m_settings->SetDlgFont(this);
}

// The choice is applied to a freshly read entry and written to the controls before Update, because
// Update begins with Read and would otherwise overwrite in the entry whatever ChooseHemisphere
// changed in other rows.
void CPropWspZiemi::OnHemisphere(int row)
{
    Read();
    m_entry.ChooseHemisphere(row, m_hemisphere[row]->currentIndex());
    Write();
    Update(nullptr);
}

void CPropWspZiemi::Read()
{
    for (int r = 0; r < 4; ++r) {
        m_entry.hemisphere[r] = m_hemisphere[r]->currentIndex();
        m_entry.rows[r] = {m_degrees[r]->text(), m_minutes[r]->text(), m_seconds[r]->text()};
    }
}

void CPropWspZiemi::Write()
{
    for (int r = 0; r < 4; ++r) {
        if (m_hemisphere[r]->currentIndex() != m_entry.hemisphere[r]) {
            const QSignalBlocker block(m_hemisphere[r]);
            m_hemisphere[r]->setCurrentIndex(m_entry.hemisphere[r]);
        }
        SetText(m_degrees[r], m_entry.rows[r].first);
        SetText(m_minutes[r], m_entry.rows[r].minutes);
        SetText(m_seconds[r], m_entry.rows[r].seconds);
    }
}

// The preview is formatted before Complete fills in omitted units, while validity is judged after
// it. The focused edit is turned into a field number, so that Complete can leave alone what is
// being typed; nullptr or a focused combo matches no edit and stays NoField.
void CPropWspZiemi::Update(QWidget* focused)
{
    Read();
    ShowPreview(m_entry.Format());
    int field = TerrestrialCoordinates::NoField;
    for (int r = 0; r < 4; ++r) {
        if (focused == m_degrees[r])
            field = TerrestrialCoordinates::Field(r, TerrestrialCoordinates::Degrees);
        else if (focused == m_minutes[r])
            field = TerrestrialCoordinates::Field(r, TerrestrialCoordinates::Minutes);
        else if (focused == m_seconds[r])
            field = TerrestrialCoordinates::Field(r, TerrestrialCoordinates::Seconds);
    }
    m_entry.Complete(field);
    Write();
    ShowValidity(m_entry.IsValid());
}

// ---------------------------------------------------------------------------------------------------------
// Celestial

CPropWspNieba::CPropWspNieba(QWidget* parent)
    : CPropWspPage(parent)
{
    static const int first[4] = {1897, 1910, 1903, 1906};
    static const int minutes[4] = {1898, 1911, 1904, 1907};
    static const int seconds[4] = {1899, 1913, 1905, 1908};
    static const int signs[2] = {1147, 1916};
    QFont courier(QStringLiteral("Courier New"));
    courier.setPixelSize(19);
    auto* grid = new QGridLayout(this);
    const QString captions[4] = {QStringLiteral("Rektascencja"), QStringLiteral("do"), QStringLiteral("Deklinacja:"), QStringLiteral("do")};
    for (int r = 0; r < 4; ++r) {
        // Rows 0 and 1 hold the right ascension, 2 and 3 the declination. Only the latter have a
        // sign combo, stored at r - 2: row 3 uses m_sign[1], control 1916.
        const bool declination = r >= 2;
        grid->addWidget(new QLabel(captions[r], this), r, 0);
        if (declination) {
            auto*& sign = m_sign[r - 2];
            sign = new CVEYComboBox(this);
            sign->setObjectName(QStringLiteral("c%1").arg(signs[r - 2]));
            sign->addItems({QStringLiteral("p. Pn."), QStringLiteral("p. Pd.")});
            sign->setCurrentIndex(-1);
            // Connected after the index is reset to -1; earlier, that reset would run Update while
            // later edits and the second sign combo are still null.
            connect(sign, &QComboBox::currentIndexChanged, this, [this] { Update(nullptr); });
            grid->addWidget(sign, r, 1);
        }
        m_first[r] = MakeEdit(first[r], declination ? 2 : 3, 38);
        m_minutes[r] = MakeEdit(minutes[r], r == 3 ? 0 : 2, 38);
        m_seconds[r] = MakeEdit(seconds[r], 2, 38);
        auto* unit = new QLabel(declination ? QStringLiteral("°") : QStringLiteral("h"), this);
        if (declination) {
            unit->setObjectName(QStringLiteral("c%1").arg(r == 2 ? 1885 : 1894));
            unit->setFont(courier);
        }
        grid->addWidget(m_first[r], r, 2);
        grid->addWidget(unit, r, 3);
        grid->addWidget(m_minutes[r], r, 4);
        grid->addWidget(new QLabel(declination ? QStringLiteral("'") : QStringLiteral("m"), this), r, 5);
        grid->addWidget(m_seconds[r], r, 6);
        grid->addWidget(new QLabel(declination ? QStringLiteral("\"") : QStringLiteral("s"), this), r, 7);
    }
    m_preview = new QLabel(this);
    m_preview->setObjectName(QStringLiteral("c1909"));
    grid->addWidget(m_preview, 4, 0, 1, 8);
    grid->setRowStretch(5, 1);
    if (VeyApp().m_settings)
        VeyApp().m_settings->SetDlgFont(this);
    // Set after SetDlgFont, so the preview keeps this font whatever the page is given.
    QFont preview(QStringLiteral("Courier New"));
    preview.setPixelSize(14);
    m_preview->setFont(preview);
}

void CPropWspNieba::Read()
{
    m_entry.sign[CelestialCoordinates::DeclinationFrom] = m_sign[0]->currentIndex();
    m_entry.sign[CelestialCoordinates::DeclinationTo] = m_sign[1]->currentIndex();
    for (int r = 0; r < 4; ++r)
        m_entry.rows[r] = {m_first[r]->text(), m_minutes[r]->text(), m_seconds[r]->text()};
}

// Writes back the twelve edits only; the sign combos are read but never set from the entry.
void CPropWspNieba::Write()
{
    for (int r = 0; r < 4; ++r) {
        SetText(m_first[r], m_entry.rows[r].first);
        SetText(m_minutes[r], m_entry.rows[r].minutes);
        SetText(m_seconds[r], m_entry.rows[r].seconds);
    }
}

// Same sequence as on the terrestrial page, but the focused edit is ignored, since Complete takes
// no field here.
void CPropWspNieba::Update(QWidget*)
{
    Read();
    ShowPreview(m_entry.Format());
    m_entry.Complete();
    Write();
    ShowValidity(m_entry.IsValid());
}

// ---------------------------------------------------------------------------------------------------------
// The sheet

CPropWsp::CPropWsp(GeoCoordinates::SheetMode mode, QWidget* parent)
    : QDialog(parent)
    , m_nMode(mode)
{
    setWindowTitle(QStringLiteral("Edycja współrzędnych"));
    m_tabs = new QTabWidget(this);
    if (mode != GeoCoordinates::CelestialOnly) {
        m_terrestrial = new CPropWspZiemi(this);
        m_tabs->addTab(m_terrestrial, QStringLiteral("Współrzędne geograficzne ziemi"));
    }
    if (mode != GeoCoordinates::TerrestrialOnly) {
        m_celestial = new CPropWspNieba(this);
        m_tabs->addTab(m_celestial, QStringLiteral("Współrzędne geograficzne nieba"));
    }
    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("Zapisz"), QDialogButtonBox::AcceptRole);
    m_close = buttons->addButton(QStringLiteral("Zamknij"), QDialogButtonBox::RejectRole);
    m_ok->setEnabled(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The casts give both pointers one type for the list. A page left out by the mode is null and
    // is skipped.
    for (CPropWspPage* page : {static_cast<CPropWspPage*>(m_terrestrial), static_cast<CPropWspPage*>(m_celestial)})
        if (page)
            connect(page, &CPropWspPage::validityChanged, this, [this, page](bool valid) {
                // A page out of view must not switch the button, which speaks for the visible page
                // alone.
                if (page == ActivePage())
                    m_ok->setEnabled(valid);
            });
    connect(m_tabs, &QTabWidget::currentChanged, this, &CPropWsp::OnTabChanged);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);
    if (VeyApp().m_settings)
        VeyApp().m_settings->SetDlgFont(this);
    // The first addTab made its page current before currentChanged was connected, so the first
    // Update is run by hand. It needs m_ok and the validityChanged connections above.
    m_nActive = 0;
    if (CPropWspPage* page = ActivePage())
        page->Update(nullptr);
}

// Found by tab index, not by kind: in a one-page sheet index 0 is whichever page exists. An index
// without a tab gives nullptr.
CPropWspPage* CPropWsp::ActivePage() const
{
    return qobject_cast<CPropWspPage*>(m_tabs->widget(m_nActive));
}

void CPropWsp::OnTabChanged(int index)
{
    // Set before Update, because the validity handler compares the sender with ActivePage(); with
    // the old index the new page's verdict would be dropped and "Zapisz" would keep the state of
    // the page just left.
    m_nActive = index;
    if (CPropWspPage* page = ActivePage())
        page->Update(nullptr);
}

// Empty until accept() has stored a text for the page in view.
QString CPropWsp::Result() const
{
    const CPropWspPage* page = ActivePage();
    return page ? page->m_strResult : QString();
}

// Checks validity itself, since accept() can also be called without the button. The text is stored
// before QDialog::accept() closes the sheet, so it is ready when the caller goes on.
void CPropWsp::accept()
{
    CPropWspPage* page = ActivePage();
    if (!page || !page->m_bValid)
        return;
    page->m_strResult = page->Format();
    QDialog::accept();
}
