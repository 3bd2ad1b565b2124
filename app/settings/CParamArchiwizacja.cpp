/*
 * Shows the folder of the quick-archive copies, a size text worked out from that folder, and a box
 * that permits restoring. The path is never kept in the page: RefreshFolder reads it from the
 * settings again after each dialog, so the display follows whatever the dialog did. The restore
 * box works the other way round, since its state reaches m_bRestore only when OnKillActive runs.
 */
#include "CParamArchiwizacja.h"

#include "CParamHost.h"
#include "db/CProgramSettings.h"
#include "ui/CVEYCheckBox.h"
#include "ParamPageRules.h"

#include <QDir>
#include <QEvent>
#include <QScreen>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CParamArchiwizacja::CParamArchiwizacja(CParamHost& host, QWidget* parent)
    : CParamPage(host, 351, QStringLiteral("Archiwizacja"), parent)
{
}

CParamArchiwizacja::~CParamArchiwizacja() = default;

void CParamArchiwizacja::CreateControls()
{
    auto* layout = new QVBoxLayout(this);

    auto* copies = new QGroupBox(QStringLiteral("Zarządzanie kopiami archiwalnymi "), this);
    auto* copiesLayout = new QGridLayout(copies);
    m_sizeText = new QLabel(copies);
    m_sizeText->setObjectName(QStringLiteral("1659"));
    m_sizeText->setWordWrap(true);
    m_manage = new QPushButton(QStringLiteral("&Zarządzanie"), copies);
    m_manage->setObjectName(QStringLiteral("1660"));
    copiesLayout->addWidget(m_sizeText, 0, 0);
    copiesLayout->addWidget(m_manage, 0, 1);
    copiesLayout->setColumnStretch(0, 1);
    layout->addWidget(copies);

    auto* path = new QGroupBox(QStringLiteral("Ścieżka dostępu szybkiej archiwizacji"), this);
    auto* pathLayout = new QGridLayout(path);
    pathLayout->addWidget(
        new QLabel(QStringLiteral("Pliki szybkiej archiwizacji będą składowane w następującym katalogu:"), path), 0, 0,
        1, 2);
    m_folder = new QLineEdit(path);
    m_folder->setObjectName(QStringLiteral("1658"));
    m_folder->setReadOnly(true);
    m_browse = new QPushButton(QStringLiteral("&Przeglądaj"), path);
    m_browse->setObjectName(QStringLiteral("1657"));
    pathLayout->addWidget(m_folder, 1, 0);
    pathLayout->addWidget(m_browse, 1, 1);
    pathLayout->setColumnStretch(0, 1);
    layout->addWidget(path);

    m_restore = new CVEYCheckBox(QStringLiteral("Zezwól na odtworzenie danych"), this);
    m_restore->setObjectName(QStringLiteral("1704"));
    layout->addWidget(m_restore);
    layout->addStretch(1);
}

// The box is set from m_bRestore, not from the settings, because the permission exists only as a
// field of this page.
void CParamArchiwizacja::OnInitDialog()
{
    CParamPage::OnInitDialog();
    RefreshFolder();
    m_restore->SetCheck(m_bRestore);
    connect(m_browse, &QPushButton::clicked, this, &CParamArchiwizacja::OnBrowse);
    connect(m_manage, &QPushButton::clicked, this, &CParamArchiwizacja::OnManage);
}

void CParamArchiwizacja::RefreshFolder()
{
    const QString folder = Settings().GetFastPath();
    m_folder->setText(QDir::toNativeSeparators(folder));
    m_folder->setToolTip(m_folder->text());
    // Has to follow setText, as the width is measured from the text now in the field.
    FitFolderField();
    m_sizeText->setText(ParamRules::ArchiveSizeText(folder));
}

// The folder shows whole: the field is as wide as its path, within three quarters of the screen.
void CParamArchiwizacja::FitFolderField()
{
    // The text width in the current font plus 24 pixels. A path 400 pixels wide asks for 424; with
    // 1920 pixels of available screen width the limit is 1440, so 424 is set, while a path of 1500
    // pixels is cut to 1440.
    const int need = m_folder->fontMetrics().horizontalAdvance(m_folder->text()) + 24;
    const QScreen* screen = m_folder->screen();
    // Without a screen the limit equals the need, so no cap applies.
    const int limit = screen ? screen->availableGeometry().width() * 3 / 4 : need;
    m_folder->setMinimumWidth(qMin(need, limit));
}

void CParamArchiwizacja::changeEvent(QEvent* event)
{
    CParamPage::changeEvent(event);
    // A change event can arrive before CreateControls has made the field, hence the null test. A
    // new font changes the measured width, so the old minimum no longer fits the path.
    if (event->type() == QEvent::FontChange && m_folder)
        FitFolderField();
}

// The folder is changed at once by the folder choice and stays changed whatever closes the sheet.
void CParamArchiwizacja::OnBrowse()
{
    // The result code is not needed: rereading the path gives the right display whether or not it
    // was changed.
    m_host.ChooseQuickArchiveFolder(this, Settings().GetFastPath());
    RefreshFolder();
}

void CParamArchiwizacja::OnManage()
{
    m_host.RunQuickArchiveFilesDialog(this);
    RefreshFolder();
}

bool CParamArchiwizacja::OnKillActive()
{
    // The only place where the box is copied into the field; until then m_bRestore holds the
    // earlier value. No state of the box is refused, so the result is true in every case.
    m_bRestore = m_restore->GetCheck();
    return true;
}
