/*
 * Adds inventory copies or edits one stored copy, depending on m_bAddMode. The caller sets the
 * mode, connection and ids and then calls exec, which resets and fills the form through
 * OnInitDialog and shows it only if the reading succeeded. OnOK collects the form with Fields,
 * checks price and barcode and hands the data to CopiesStore. What the caller needs afterwards is
 * left in m_strResult, m_nBookId and m_strVolume. m_okRan keeps the barcode check from running
 * again once OK has passed it.
 */
#include "CZasobAddKsiegDlg.h"

#include "COpisSubDlg.h"
#include "ValueLists.h"
#include "authority/DictionaryKinds.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

CZasobAddKsiegDlg::CZasobAddKsiegDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Zasób księgozbioru"));
    auto* form = new QFormLayout;
    // Adds one labelled row. labelOut hands the label back for the rows that are later disabled,
    // renamed or hidden together with their widget.
    auto field = [&](const QString& label, QWidget* w, const char* id, QLabel** labelOut = nullptr) {
        auto* l = new QLabel(label);
        w->setObjectName(QString::fromLatin1(id));
        form->addRow(l, w);
        if (labelOut)
            *labelOut = l;
    };
    m_book = new QComboBox;
    field(QStringLiteral("Księga inw.:"), m_book, "1244");
    m_number = new QLineEdit;
    // Digits and hyphens are let through, since NumberLeft looks for a hyphen and AddCopies takes
    // the text as typed.
    m_number->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9-]*")), m_number));
    field(QStringLiteral("Nr inw.:"), m_number, "1235");
    m_date = new QDateEdit;
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_date->setCalendarPopup(true);
    m_date->setDateRange(QDate(1753, 1, 1), QDate(9999, 12, 31));
    // The first date stands for none (a copy entered without one) and shows empty.
    m_date->setSpecialValueText(QStringLiteral(" "));
    field(QStringLiteral("Data wpisu:"), m_date, "1519");
    m_way = new QComboBox;
    field(QStringLiteral("Spos. nab.:"), m_way, "1248", &m_wayLabel);
    m_price = new QLineEdit;
    m_price->setValidator(new QRegularExpressionValidator(CopiesStore::PriceInput(), m_price));
    field(QStringLiteral("Cena:"), m_price, "1241");
    m_document = new QLineEdit;
    m_document->setMaxLength(12);
    field(QStringLiteral("Nr dow. wpł.:"), m_document, "1247", &m_documentLabel);
    m_callNumber = new QLineEdit;
    m_callNumber->setMaxLength(20);
    m_callNumber->setObjectName(QStringLiteral("1233"));
    m_callNumberButton = new QPushButton(QStringLiteral("Sygnatura:..."));
    m_callNumberButton->setObjectName(QStringLiteral("1898"));
    form->addRow(m_callNumberButton, m_callNumber);
    m_barcode = new QLineEdit;
    field(QStringLiteral("Kod kresk.:"), m_barcode, "1242");
    m_volume = new QLineEdit;
    m_volume->setMaxLength(50);
    field(QStringLiteral("Tom:"), m_volume, "1234", &m_volumeLabel);
    m_remarks = new QLineEdit;
    m_remarks->setMaxLength(100);
    field(QStringLiteral("Uwagi:"), m_remarks, "1243");
    m_title = new QLineEdit;
    m_title->setMaxLength(50);
    field(QStringLiteral("Tytuł:"), m_title, "1828");
    m_author = new QLineEdit;
    m_author->setMaxLength(50);
    field(QStringLiteral("Autor:"), m_author, "1829");
    m_titleHeading = new QLabel;
    m_titleHeading->setWordWrap(true);
    field(QStringLiteral("Tytuł / Hasło:"), m_titleHeading, "1331");

    auto* buttons = new QDialogButtonBox;
    m_ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(QStringLiteral("&Anuluj"), QDialogButtonBox::RejectRole);
    m_ok->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    connect(m_ok, &QPushButton::clicked, this, &CZasobAddKsiegDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_book, &QComboBox::currentIndexChanged, this, [this] { OnBookChange(); });
    connect(m_number, &QLineEdit::editingFinished, this, &CZasobAddKsiegDlg::NumberLeft);
    // editingFinished also comes when the box loses the focus, which happens when the dialog
    // closes or a message opens. The two conditions keep the check from running after OK has done
    // it or while the dialog is not shown.
    connect(m_barcode, &QLineEdit::editingFinished, this, [this] {
        if (!m_okRan && isVisible())
            ValidateBarcode();
    });
    connect(m_callNumberButton, &QPushButton::clicked, this, [this] {
        QString text = m_callNumber->text();
        if (COpisSubDlg::PickFromDictionary(this, DICT_CALL_NUMBERS, text))
            m_callNumber->setText(text.left(20));
    });
}

// The widgets live as long as the object, so each opening has to be reset here first. When the
// form cannot be filled it is never shown, and the caller gets the same result as for a cancel.
int CZasobAddKsiegDlg::exec()
{
    if (!OnInitDialog())
        return QDialog::Rejected;
    return QDialog::exec();
}

bool CZasobAddKsiegDlg::OnInitDialog()
{
    if (CProgramSettings* settings = VeyApp().m_settings)
        settings->SetDlgFont(this);
    m_okRan = false;
    m_readFailed = false;
    m_strResult.clear();
    m_volume->setEnabled(m_bVolumeEnabled);
    m_volumeLabel->setEnabled(m_bVolumeEnabled);
    for (QLineEdit* e : {m_number, m_price, m_document, m_callNumber, m_barcode, m_volume, m_remarks, m_title, m_author})
        e->clear();
    m_barcode->setEnabled(true);
    m_date->setDate(QDate::currentDate());
    m_titleHeading->setText(m_strTitle + QStringLiteral(" / ") + m_strHeading);

    // Holds until the function returns. Clearing, filling and selecting would otherwise call
    // OnBookChange on a half-filled form; add mode calls it once below instead.
    const QSignalBlocker block(m_book);
    m_book->clear();
    m_way->clear();
    // OK writes the book and the way chosen: a list that could not be read whole would save no choice
    // (or the first one) over the stored one, so the form does not open.
    if (!FillValueList(m_book, m_pConnection, QStringLiteral("SELECT KSINW_ID, KSINW_NAZWA FROM KSIEGA_INW ORDER BY KSINW_NUM, KSINW_ID"),
                       QStringLiteral("listy ksiąg inwentarzowych")) ||
        !FillValueList(m_way, m_pConnection, QStringLiteral("SELECT SPN_ID, SPN_TEKST FROM SPOS_NAB ORDER BY SPN_NUM, SPN_ID"),
                       QStringLiteral("listy sposobów nabycia"))) {
        m_readFailed = true;
        return false;
    }
    m_way->setCurrentIndex(m_way->count() > 0 ? 0 : -1);

    // findData gives -1 for a book that is not in the list, and the first book is then taken, or
    // none if the list is empty.
    const int preselected = m_bPreselectBook ? m_book->findData(m_nBookId) : -1;
    m_book->setCurrentIndex(preselected >= 0 ? preselected : (m_book->count() > 0 ? 0 : -1));

    // The book and number of a stored copy cannot be changed here; they are open only while
    // adding.
    m_book->setEnabled(m_bAddMode);
    m_number->setReadOnly(!m_bAddMode);
    if (m_bAddMode) {
        OnBookChange();
    } else {
        CopiesStore store(m_pConnection);
        BookCopyData data;
        int number = 0;
        // The form is filled only from the stored copy: OK writes the fields changed over it.
        if (const Loaded read = store.LoadCopy(m_nCopyId, data, number); read != Loaded::Row) {
            CopiesStore::TellCopyNotRead(read, m_nCopyId, store.Error());
            m_readFailed = true;
            return false;
        } else {
            // Kept so that Fields can return it with the edited values: UpdateCopy then has both
            // what was read and what the form holds now.
            m_loaded = data.read;
            m_number->setText(QString::number(number));
            m_book->setCurrentIndex(m_book->findData(data.bookId));
            // A copy without an entry date keeps none unless one is typed.
            m_date->setDate(data.entryDate.isValid() ? data.entryDate : m_date->minimumDate());
            // An id of 0 leaves the list without a choice, and Fields turns no choice back into 0,
            // so a copy without a way of acquisition keeps none.
            m_way->setCurrentIndex(data.acquisitionId > 0 ? m_way->findData(data.acquisitionId) : -1);
            m_price->setText(data.price);
            m_document->setText(data.document);
            m_callNumber->setText(data.callNumber);
            m_barcode->setText(data.barcode);
            if (m_bVolumeEnabled)
                m_volume->setText(data.volume);
            m_remarks->setText(data.remarks);
            m_title->setText(data.title);
            m_author->setText(data.author);
            // Lets ValidateBarcode pass the copy's own unchanged barcode without asking the
            // database.
            m_storedBarcode = data.barcode;
        }
    }
    m_volumeLabel->setText(m_bPeriodicalVolume ? QStringLiteral("Opis zasobu:") : QStringLiteral("Tom:"));
    // The labels go with their widgets, or they would stay behind in empty rows.
    for (QWidget* w : std::initializer_list<QWidget*>{m_way, m_wayLabel, m_document, m_documentLabel})
        w->setVisible(!m_bPeriodicalVolume);
    // Each opening starts in the first field, not in the one the last opening ended in: the book list, or
    // the number where the book cannot be changed.
    (m_book->isEnabled() ? static_cast<QWidget*>(m_book) : m_number)->setFocus();
    return true;
}

// Proposes the next number of the chosen book while adding. A result of 0 or less becomes 1.
void CZasobAddKsiegDlg::OnBookChange()
{
    if (!m_bAddMode || m_book->currentIndex() < 0)
        return;
    CopiesStore store(m_pConnection);
    const int next = store.NextNumber(m_book->currentData().toInt());
    m_number->setText(QString::number(next > 0 ? next : 1));
    // Setting the text from code does not emit editingFinished, so the state of the barcode box is
    // brought up to date by hand.
    NumberLeft();
}

// A number with a hyphen, such as "12-15", locks the barcode box, while "12" opens it. For a
// periodical volume it stays open in both cases.
void CZasobAddKsiegDlg::NumberLeft()
{
    m_barcode->setEnabled(!m_number->text().contains(QLatin1Char('-')) || m_bPeriodicalVolume);
}

// Takes the form as it stands, without checks; OnOK tests the price and barcode itself. With no
// book selected the id comes out as 0.
BookCopyData CZasobAddKsiegDlg::Fields() const
{
    BookCopyData d;
    d.descriptionId = m_nDescriptionId;
    d.bookId = m_book->currentData().toInt();
    d.read = m_loaded;
    d.barcode = m_barcode->text();
    d.remarks = m_remarks->text();
    d.acquisitionId = m_way->currentIndex() >= 0 ? m_way->currentData().toInt() : 0;
    // Reverses the loading: the minimum date, shown as blank, becomes an invalid QDate, meaning no
    // entry date.
    d.entryDate = m_date->date() == m_date->minimumDate() ? QDate() : m_date->date();
    d.price = m_price->text();
    d.document = m_document->text();
    d.callNumber = m_callNumber->text();
    d.volume = m_volume->text();
    d.volumeEnabled = m_bVolumeEnabled;
    d.title = m_title->text();
    d.author = m_author->text();
    d.periodicalVolume = m_bPeriodicalVolume;
    return d;
}

// True means the caller may go on, which includes an empty barcode and, when editing, the stored
// one. A barcode already in use is reported and cleared, the focus returns to the box, and the
// result is false.
bool CZasobAddKsiegDlg::ValidateBarcode()
{
    bool cut = false;
    const QString code = CopiesStore::TruncateBarcode(m_barcode->text().trimmed(), &cut);
    if (code.isEmpty() || (!m_bAddMode && code == m_storedBarcode))
        return true;
    if (cut) {
        VeyMessageBox(QStringLiteral("Kod kreskowy został skrócony do 150 znaków."), Vey::MB_OK | Vey::MB_ICONINFORMATION);
        m_barcode->setText(code);
    }
    CopiesStore store(m_pConnection);
    QString message;
    // While editing, the copy's own id goes with the query; while adding there is no copy yet, and
    // -1 is passed.
    if (store.IsBarcodeTaken(code, m_bAddMode ? -1 : m_nCopyId, message)) {
        VeyMessageBox(message, Vey::MB_OK | Vey::MB_ICONERROR);
        m_barcode->clear();
        m_barcode->setFocus();
        return false;
    }
    return true;
}

void CZasobAddKsiegDlg::OnOK()
{
    if (m_readFailed)
        return; // nothing was read, so nothing is written back
    BookCopyData data = Fields();
    QString stored;
    // Only the verdict matters here: stored is not used further, and data keeps the price as
    // typed.
    if (!CopiesStore::StoredPrice(data.price, stored)) {
        // Nothing is written: the dialog stays open with the price as typed.
        VeyMessageBox(QStringLiteral("Błędny format ceny"), Vey::MB_OK | Vey::MB_ICONERROR);
        m_price->setFocus();
        return;
    }
    if (!ValidateBarcode())
        return;
    // Set only after the checks have passed, so a failed check leaves the barcode box checking on
    // its own. From here on, messages that take the focus do not start the check again.
    m_okRan = true;
    CopiesStore store(m_pConnection);
    QString message;
    if (m_bAddMode) {
        QString first;
        const CopiesStore::AddResult result = store.AddCopies(data, m_number->text(), message, first);
        if (result != CopiesStore::AddResult::Added) {
            VeyMessageBox(message, Vey::MB_OK | Vey::MB_ICONERROR);
            return;
        }
        // Gives the book used back to the caller; with m_bPreselectBook set, a later opening of
        // this dialog selects it again.
        m_nBookId = data.bookId;
        if (!first.isEmpty())
            m_strResult = first;
        accept();
        return;
    }
    if (!store.UpdateCopy(m_nCopyId, data, message)) {
        // An empty message: the librarian kept another workstation's change; the dialog stays open.
        if (message.isEmpty()) {
            // The dialog goes on being used, so leaving the barcode box has to trigger its check
            // again.
            m_okRan = false;
            return;
        }
        VeyMessageBox(message, Vey::MB_OK | Vey::MB_ICONERROR);
        // A barcode taken in the meantime keeps the dialog open; any other refusal ends it.
        if (message.startsWith(QStringLiteral("Dla podanego")) || message.startsWith(QStringLiteral("Kod kreskowy"))) {
            // This branch is chosen by how the message begins, so it depends on the wording
            // UpdateCopy uses. Rewording those messages without changing the two beginnings here
            // would close the dialog instead of keeping it open.
            m_okRan = false;
            return;
        }
        m_strResult.clear();
        accept();
        return;
    }
    // Set only after a successful update, trimmed and cut to the 50 characters the volume box
    // accepts.
    m_strVolume = data.volume.trimmed().left(50);
    accept();
}
