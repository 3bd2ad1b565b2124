/*
 * Builds the three tab pages on which a reader's personal data, photo and data-protection notes
 * are edited. Nothing here writes to a database: whoever owns the pages fills the fields and reads
 * them back. Prepare must run before values are put into the data page, because it empties the
 * school box. On the photo page each change to the bytes ends in ShowPhoto, which brings the
 * picture, date label and delete button into line with them.
 */
#include "CReaderPages.h"

#include "CCzyt.h"
#include "CReaderChecks.h"
#include "CUDS.h"
#include "db/Convert.h"
#include "db/ReaderGroups.h"
#include "db/VeyMessageBox.h"
#include "ui/CVEYEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// A negative type leaves the edit without a mask; the data page passes -1 throughout and Prepare
// sets the types it needs later.
CVEYEdit* Edit(QWidget* parent, int id, int type, int limit)
{
    auto* e = new CVEYEdit(parent);
    e->setObjectName(QString::number(id));
    if (type >= 0)
        e->SetType(type, true);
    e->setMaxLength(limit);
    return e;
}

QLabel* Label(QWidget* parent, const QString& text, QWidget* buddy)
{
    auto* l = new QLabel(text, parent);
    l->setBuddy(buddy);
    return l;
}
} // namespace

std::function<QString(QWidget*)> CReaderPhotoPage::s_chooseFile;

// ---- personal data ----

CReaderDataPage::CReaderDataPage(QWidget* parent)
    : CVEYTabPage(parent)
{
    m_nazw = Edit(this, 1008, -1, 20);
    m_imie = Edit(this, 1023, -1, 15);
    m_teacher = new QCheckBox(QStringLiteral("Nau&czyciel"), this);
    m_teacher->setObjectName(QStringLiteral("1044"));
    m_klasa = Edit(this, 1032, -1, 6);
    m_szk = new QComboBox(this);
    m_szk->setObjectName(QStringLiteral("1143"));
    m_szk->setEditable(true);
    m_pesel = Edit(this, 1009, -1, 11);
    m_adres = Edit(this, 1038, -1, 500);
    m_tel = Edit(this, 1041, -1, 12);
    m_kod = Edit(this, 1043, -1, 150);
    m_haslo = Edit(this, 1061, -1, 300);
    m_haslo->setEchoMode(QLineEdit::Password);
    m_uwagi = Edit(this, 1046, -1, 100);
    m_cardCode = new QLineEdit(this);
    m_cardCode->setObjectName(QStringLiteral("1035"));
    m_cardCode->setReadOnly(true);
    m_clearCard = new QPushButton(QStringLiteral("Usuń"), this);
    m_clearCard->setObjectName(QStringLiteral("1734"));
    m_clearCard->setAutoDefault(false);
    m_klasaLabel = Label(this, QStringLiteral("&Klasa"), m_klasa);
    m_klasaLabel->setObjectName(QStringLiteral("1047"));
    m_szkLabel = Label(this, QStringLiteral("&Szkoła"), m_szk);
    m_szkLabel->setObjectName(QStringLiteral("1052"));

    auto* grid = new QGridLayout(this);
    int row = 0;
    // An existing label comes in through own where the page must hide it later, as with class and
    // school; otherwise one is made from the text.
    auto add = [&](const QString& label, QWidget* w, QLabel* own = nullptr) {
        grid->addWidget(own ? own : Label(this, label, w), row, 0);
        grid->addWidget(w, row, 1);
        ++row;
    };
    add(QStringLiteral("&Nazwisko"), m_nazw);
    add(QStringLiteral("&Imię"), m_imie);
    grid->addWidget(m_teacher, row++, 1);
    add(QString(), m_klasa, m_klasaLabel);
    add(QString(), m_szk, m_szkLabel);
    add(QStringLiteral("&PESEL"), m_pesel);
    add(QStringLiteral("&Adres"), m_adres);
    add(QStringLiteral("&Telefon"), m_tel);
    add(QStringLiteral("Ko&d kreskowy"), m_kod);
    add(QStringLiteral("&Hasło"), m_haslo);
    add(QStringLiteral("&Uwagi"), m_uwagi);
    auto* card = new QHBoxLayout;
    card->addWidget(m_cardCode);
    card->addWidget(m_clearCard);
    grid->addWidget(Label(this, QStringLiteral("Kod karty elektronicznej"), m_cardCode), row, 0);
    grid->addLayout(card, row, 1);

    // clicked fires for the user's action, not for setChecked, so code that sets the box itself
    // must call OnTeacher afterwards.
    connect(m_teacher, &QCheckBox::clicked, this, [this] { OnTeacher(); });
    connect(m_clearCard, &QPushButton::clicked, this, [this] { OnClearCardCode(); });
}

void CReaderDataPage::Prepare()
{
    m_nazw->SetType(3);
    m_nazw->setMaxLength(20);
    m_imie->SetType(3);
    m_imie->setMaxLength(15);
    m_klasa->SetType(7);
    m_klasa->setMaxLength(6);
    m_pesel->SetType(16, true);
    m_pesel->setMaxLength(11);
    // Emptied first so that a second call does not list the schools twice; this also wipes the
    // text in the box.
    m_szk->clear();
    if (CUDS* uds = GetUDS())
        m_szk->addItems(uds->m_schools);
    m_szk->setMaxVisibleItems(m_szk->maxVisibleItems() + 6);
    if (m_szk->lineEdit())
        m_szk->lineEdit()->setMaxLength(10);
}

// Ticking overwrites class and school with the teacher class and an empty text. Unticking puts
// back the values held by m_reader, not what was typed before the tick; with m_reader null the
// texts stay and the fields are just shown again.
void CReaderDataPage::OnTeacher()
{
    const bool teacher = m_teacher->isChecked();
    if (teacher) {
        m_klasa->setText(ReaderGroups::TeacherClass());
        m_szk->setEditText(QString());
    } else if (m_reader) {
        m_klasa->setText(m_reader->GetKlasa());
        m_szk->setEditText(m_reader->GetSzk());
    }
    for (QWidget* w : {static_cast<QWidget*>(m_klasa), static_cast<QWidget*>(m_szk), static_cast<QWidget*>(m_klasaLabel),
                       static_cast<QWidget*>(m_szkLabel)})
        w->setVisible(!teacher);
}

// Changes the page only, not the record. No is the default answer, so a stray Enter keeps the
// code.
void CReaderDataPage::OnClearCardCode()
{
    if (VeyMessageBox(QStringLiteral("Czy na pewno chcesz usunąć kod RFID czytelnika?"),
                      Vey::MB_YESNO | Vey::MB_ICONQUESTION | Vey::MB_DEFBUTTON2, QStringLiteral("Usunięcie kodu.")) !=
        Vey::IDYES)
        return;
    m_cardCode->clear();
    m_clearCard->setEnabled(false);
}

// ---- photo ----

CReaderPhotoPage::CReaderPhotoPage(QWidget* parent)
    : CVEYTabPage(parent)
{
    m_add = new QPushButton(QStringLiteral("&Dodaj / Zmień"), this);
    // The clear-card button on the data page has the same object name, so a lookup by name must
    // start from the page, not from the dialog.
    m_add->setObjectName(QStringLiteral("1734"));
    m_add->setAutoDefault(false);
    m_delete = new QPushButton(QStringLiteral("&Usuń"), this);
    m_delete->setObjectName(QStringLiteral("1067"));
    m_delete->setAutoDefault(false);
    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("1813"));
    m_picture->setFixedSize(170, 220);
    m_picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_dateLabel = new QLabel(this);
    m_dateLabel->setObjectName(QStringLiteral("1814"));
    auto* layout = new QGridLayout(this);
    layout->addWidget(m_picture, 0, 0, 3, 1);
    layout->addWidget(m_add, 0, 1);
    layout->addWidget(m_delete, 1, 1);
    layout->addWidget(m_dateLabel, 3, 0);
    connect(m_add, &QPushButton::clicked, this, [this] { OnAddPhoto(); });
    connect(m_delete, &QPushButton::clicked, this, [this] { OnDeletePhoto(); });
    m_delete->hide();
}

// Works on a local buffer and assigns m_photo after the last check, so Cancel, a file that cannot
// be opened, one that is too big or one FitPhoto refuses leaves the current photo as it was.
void CReaderPhotoPage::OnAddPhoto()
{
    const QString path = s_chooseFile ? s_chooseFile(this)
                                      : QFileDialog::getOpenFileName(this, QString(), QString(),
                                                                     QStringLiteral("Pliki JPG (*.jpg);;Wszystkie pliki (*.*)"));
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Checked before readAll so that a huge file is not loaded into memory; a file of exactly the
    // limit passes.
    if (file.size() > ReaderChecks::kMaxPhotoFileBytes) {
        VeyMessageBox(QStringLiteral("Plik zdjęcia jest zbyt duży."), Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    QByteArray bytes = file.readAll();
    QString error;
    if (!ReaderChecks::FitPhoto(bytes, 170, 220, &error)) {
        VeyMessageBox(error, Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    m_photo = bytes;
    // Must precede ShowPhoto, which copies m_date into the label.
    m_date = DateFromToday(0);
    ShowPhoto();
}

void CReaderPhotoPage::OnDeletePhoto()
{
    m_photo.clear();
    ShowPhoto();
}

// Makes a deep copy, since plain assignment would share the buffer; that matters if bytes wraps
// raw memory the caller later frees. Set m_date first if it is to appear with the photo.
void CReaderPhotoPage::SetPhoto(const QByteArray& bytes)
{
    m_photo = QByteArray(bytes.constData(), bytes.size());
    ShowPhoto();
}

void CReaderPhotoPage::ShowPhoto()
{
    m_picture->clear();
    m_shown = false;
    if (m_photo.isEmpty()) {
        m_dateLabel->clear();
        m_delete->hide();
        return;
    }
    QPixmap pixmap;
    // Bytes that do not decode leave m_shown false, yet the date and the delete button still
    // appear: HasPhoto stays true and the user can remove them.
    if (pixmap.loadFromData(m_photo)) {
        m_picture->setPixmap(pixmap);
        m_shown = true;
    }
    m_dateLabel->setText(m_date);
    m_delete->show();
}

// ---- data protection ----

CReaderGdprPage::CReaderGdprPage(QWidget* parent)
    : CVEYTabPage(parent)
{
    auto* layout = new QVBoxLayout(this);
    // Stacks a caption and its editor, so the order of the calls is the order on the page.
    auto add = [&](const QString& label, int id) {
        auto* e = new QPlainTextEdit(this);
        e->setObjectName(QString::number(id));
        layout->addWidget(new QLabel(label, this));
        layout->addWidget(e);
        return e;
    };
    m_sources = add(QStringLiteral("Źródła danych"), 1909);
    m_recipients = add(QStringLiteral("Informacje o odbiorcach"), 1910);
    m_objection = add(QStringLiteral("Sprzeciw"), 1911);
}
