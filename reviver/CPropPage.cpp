/*
 * Gives the wizard's pages their common frame and default behaviour. The constructor lays out a
 * coloured strip, a title, a subtitle, an empty body layout and a hidden status line. Moving
 * between pages works by number: the Next and Back handlers return the index of the page to show,
 * and TargetOf() turns a WizardTarget into such an index or into kStay. The sheet passed to the
 * constructor supplies the active index and the shared SetupWizardFlow, so it must outlive the
 * calls made on the page.
 */
#include "CPropPage.h"

#include "CPropShtMain.h"
#include "SetupWizardFlow.h"
#include "db/VeyMessageBox.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QFont PageFont(int pixels)
{
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(pixels);
    f.setBold(true);
    return f;
}

} // namespace

CPropPage::CPropPage(CPropShtMain* sheet, const QString& title, const QString& subtitle) : m_sheet(sheet)
{
    setWindowTitle(Caption());
    auto* outer = new QHBoxLayout(this);
    // The picture strip along the left edge.
    auto* strip = new QLabel(this);
    strip->setFixedWidth(12);
    strip->setAutoFillBackground(true);
    QPalette pal = strip->palette();
    pal.setColor(QPalette::Window, QColor(0, 51, 102));
    strip->setPalette(pal);
    outer->addWidget(strip);

    auto* column = new QVBoxLayout;
    outer->addLayout(column, 1);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setFont(PageFont(16));
    m_title->setWordWrap(true);
    column->addWidget(m_title);
    m_subtitle = new QLabel(subtitle, this);
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    m_subtitle->setFont(PageFont(12));
    m_subtitle->setWordWrap(true);
    column->addWidget(m_subtitle);
    // The body takes the spare height (stretch 1), which keeps the status line at the bottom of
    // the page.
    m_body = new QVBoxLayout;
    column->addLayout(m_body, 1);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setFont(PageFont(12));
    m_status->setStyleSheet(QStringLiteral("color: rgb(0, 0, 255);"));
    m_status->hide();
    column->addWidget(m_status);
}

// By default pages follow in index order: from page 2, Next gives 3 and Back gives 1.
int CPropPage::OnWizardNext()
{
    return m_sheet->ActiveIndex() + 1;
}

int CPropPage::OnWizardBack()
{
    return m_sheet->ActiveIndex() - 1;
}

bool CPropPage::OnQueryCancel()
{
    return AskCancel();
}

// True means the user agreed to abandon the wizard. The second button, Cancel, is the default, so
// a stray Enter keeps the wizard open.
bool CPropPage::AskCancel()
{
    return VeyMessageBox(QStringLiteral("Proszę pamiętać, że przerwanie pracy kreatora oznacza, że program nie zostanie "
                                        "podłączony do bazy! \r\nCzy przerwać pracę kreatora?"),
                         Vey::MB_OKCANCEL | Vey::MB_ICONEXCLAMATION | Vey::MB_DEFBUTTON2, QStringLiteral("UWAGA!")) == Vey::IDOK;
}

bool CPropPage::AskWarning(const QString& text)
{
    return VeyMessageBox(text, Vey::MB_OKCANCEL | Vey::MB_ICONEXCLAMATION, QStringLiteral("UWAGA!")) == Vey::IDOK;
}

void CPropPage::ShowStatus(const QString& text)
{
    if (text.isEmpty()) {
        m_status->hide();
        return;
    }
    m_status->setText(text.trimmed());
    m_status->show();
    // Draws the label at once instead of at the next pass of the event loop, so the text is
    // visible even if the caller goes straight on to lengthy work.
    m_status->repaint();
}

// The page owns the button as its parent, but the caller still has to put it into a layout. Title
// and body are copied into the lambda, so they last as long as the connection.
QToolButton* CPropPage::HintButton(const QString& objectName, const QString& title, const QString& body)
{
    auto* b = new QToolButton(this);
    b->setObjectName(objectName);
    b->setText(QStringLiteral("?"));
    b->setAutoRaise(true);
    connect(b, &QToolButton::clicked, this, [this, title, body] { emit fieldHint(title, body); });
    return b;
}

SetupWizardFlow* CPropPage::Flow() const
{
    return m_sheet->Flow();
}

int CPropPage::TargetOf(WizardTarget target)
{
    switch (target) {
    case WizardTarget::Stay: return CPropShtMain::kStay;
    case WizardTarget::Choice: return CPropShtMain::PageChs;
    case WizardTarget::Server: return CPropShtMain::PageBase;
    case WizardTarget::Login: return CPropShtMain::PageUsr;
    case WizardTarget::NewUser: return CPropShtMain::PageUsrN;
    case WizardTarget::Final: return CPropShtMain::PageWnk;
    }
    // Reached only by a value outside the cases above; the wizard then stays on its page.
    return CPropShtMain::kStay;
}
