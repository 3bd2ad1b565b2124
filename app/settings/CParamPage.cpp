/*
 * Creates a page's controls on first use and passes on the settings and the main connection from
 * the host.
 */
#include "CParamPage.h"

#include "CParamHost.h"
#include "db/CProgramSettings.h"


CParamPage::CParamPage(CParamHost& host, int dialogId, const QString& caption, QWidget* parent)
    : QWidget(parent)
    , m_host(host)
    , m_dialogId(dialogId)
    , m_caption(caption)
{
    setObjectName(QString::number(dialogId));
}

CParamPage::~CParamPage() = default;

void CParamPage::EnsureCreated()
{
    if (m_created)
        return;
    // Set before the two virtual calls, so that a nested EnsureCreated returns at once instead of
    // making the controls twice.
    m_created = true;
    CreateControls();
    OnInitDialog();
}

void CParamPage::OnInitDialog()
{
    Settings().SetDlgFont(this);
}

CProgramSettings& CParamPage::Settings()
{
    return m_host.Settings();
}

CSQLConnection& CParamPage::MainConnection()
{
    return m_host.MainConnection();
}
