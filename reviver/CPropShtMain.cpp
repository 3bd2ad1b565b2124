/*
 * Shows the wizard's pages one at a time in a stack and lets the active page decide where each
 * button leads. A press of Next or Back asks the page for a target index, and Go then activates
 * that page or, for kStay, the same one again. Each activation also points the flow's status
 * output at the page now shown. Every way of closing the sheet passes through m_ending, which
 * marks that the end has been agreed. The hint panel grows and shrinks the sheet around one
 * remembered height.
 */
#include "CPropShtMain.h"

#include "CPropPage.h"
#include "CPropPgBase.h"
#include "CPropPgChs.h"
#include "CPropPgIntro.h"
#include "CPropPgUsr.h"
#include "CPropPgUsrN.h"
#include "CPropPgWnk.h"
#include "ModeRunner.h"
#include "SetupConnection.h"
#include "SetupWizardFlow.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

CPropShtMain::CPropShtMain(SetupWizardFlow* flow, QWidget* parent) : QDialog(parent), m_flow(flow)
{
    setObjectName(QStringLiteral("CPropShtMain"));
    // Stands only until the first page is activated, which sets the real caption.
    setWindowTitle(QStringLiteral("!!!"));
    // The sheet's own colours: white fields, the rest in a warm grey.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(215, 212, 202));
    pal.setColor(QPalette::Button, QColor(215, 212, 202));
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    pal.setColor(QPalette::Text, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack, 1);

    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    layout->addWidget(separator);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_back = new QPushButton(QStringLiteral("< Wróć"), this);
    m_back->setObjectName(QStringLiteral("back"));
    m_next = new QPushButton(QStringLiteral("Następny >"), this);
    m_next->setObjectName(QStringLiteral("next"));
    m_finish = new QPushButton(QStringLiteral("Zakończ"), this);
    m_finish->setObjectName(QStringLiteral("finish"));
    m_cancel = new QPushButton(QStringLiteral("Anuluj"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    for (QPushButton* b : {m_back, m_next, m_finish, m_cancel}) {
        // Without this, Enter in a page's field could press one of these buttons, as dialogs do
        // with auto-default buttons.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(m_next, &QPushButton::clicked, this, &CPropShtMain::PressNext);
    connect(m_back, &QPushButton::clicked, this, &CPropShtMain::PressBack);
    connect(m_cancel, &QPushButton::clicked, this, &CPropShtMain::PressCancel);
    connect(m_finish, &QPushButton::clicked, this, &CPropShtMain::PressFinish);

    // The hint panel below the buttons, closed at first.
    m_hintPanel = new QFrame(this);
    m_hintPanel->setObjectName(QStringLiteral("hintPanel"));
    m_hintPanel->setFrameShape(QFrame::StyledPanel);
    auto* hint = new QVBoxLayout(m_hintPanel);
    auto* top = new QHBoxLayout;
    m_hintTitle = new QLabel(m_hintPanel);
    m_hintTitle->setObjectName(QStringLiteral("hintTitle"));
    QFont titleFont(QStringLiteral("Liberation Sans"));
    titleFont.setPixelSize(12);
    titleFont.setWeight(QFont::Bold);
    m_hintTitle->setFont(titleFont);
    top->addWidget(m_hintTitle, 1);
    m_hintClose = new QToolButton(m_hintPanel);
    m_hintClose->setObjectName(QStringLiteral("hintClose"));
    m_hintClose->setText(QStringLiteral("x"));
    top->addWidget(m_hintClose);
    hint->addLayout(top);
    m_hintBody = new QLabel(m_hintPanel);
    m_hintBody->setObjectName(QStringLiteral("hintBody"));
    QFont bodyFont(QStringLiteral("Liberation Sans"));
    bodyFont.setPixelSize(12);
    m_hintBody->setFont(bodyFont);
    m_hintBody->setWordWrap(true);
    m_hintBody->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    hint->addWidget(m_hintBody, 1);
    m_hintPanel->hide();
    layout->addWidget(m_hintPanel);
    connect(m_hintClose, &QToolButton::clicked, this, &CPropShtMain::CloseHint);
    resize(560, 420);
}

CPropShtMain::~CPropShtMain() = default;

// A page's position is its index, so pages must be added in the order of the Page enum. The first
// one is activated at once, before the others exist, so its activation cannot rely on them.
void CPropShtMain::AddPage(CPropPage* page)
{
    m_pages.append(page);
    m_stack->addWidget(page);
    connect(page, &CPropPage::fieldHint, this, &CPropShtMain::ShowFieldHint);
    if (m_pages.size() == 1)
        SetActivePage(0);
}

CPropPage* CPropShtMain::Page(int index) const
{
    // Any index outside the list gives null, including the -1 of an empty stack.
    return index >= 0 && index < m_pages.size() ? m_pages.at(index) : nullptr;
}

int CPropShtMain::ActiveIndex() const
{
    return m_stack->currentIndex();
}

CPropPage* CPropShtMain::ActivePage() const
{
    return Page(ActiveIndex());
}

// An unknown index changes nothing. Otherwise the page is made current before its handlers run, so
// they already see it as the active one.
void CPropShtMain::SetActivePage(int index)
{
    CPropPage* page = Page(index);
    if (!page)
        return;
    m_stack->setCurrentIndex(index);
    setWindowTitle(CPropPage::Caption());
    // Replaced on every activation, so progress text from the flow lands on the visible page.
    if (m_flow)
        m_flow->m_status = [page](const QString& text) { page->ShowStatus(text); };
    if (!page->IsInitialised()) {
        // Marked before the call, so an activation from within OnInitDialog would not initialise
        // the page a second time.
        page->MarkInitialised();
        page->OnInitDialog();
    }
    // Runs on every activation, also on a return to the page and on kStay.
    page->OnSetActive();
}

// Next and Finish share one place: with PSWIZB_FINISH set, Next is hidden even if its flag is
// given. For example, flags 3 (Back and Next) show Next and hide Finish, while flags 4 show Finish
// and disable Back. Cancel is not touched here, so it stays disabled after PressNext until
// EnableButton turns it on.
void CPropShtMain::SetWizardButtons(unsigned flags)
{
    m_back->setEnabled(flags & PSWIZB_BACK);
    const bool finish = flags & PSWIZB_FINISH;
    m_finish->setVisible(finish);
    m_finish->setEnabled(finish);
    m_next->setVisible(!finish);
    m_next->setEnabled(flags & PSWIZB_NEXT);
}

QPushButton* CPropShtMain::ButtonWidget(Button button) const
{
    switch (button) {
    case ButtonBack: return m_back;
    case ButtonNext: return m_next;
    case ButtonCancel: return m_cancel;
    case ButtonFinish: return m_finish;
    }
    return nullptr;
}

void CPropShtMain::EnableButton(Button button, bool enabled)
{
    ButtonWidget(button)->setEnabled(enabled);
}

void CPropShtMain::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Taken once, at the first show, as the height to return to when the hint panel closes.
    if (m_closedHeight == 0)
        m_closedHeight = height();
}

void CPropShtMain::ShowFieldHint(const QString& title, const QString& body)
{
    if (m_closedHeight == 0)
        m_closedHeight = height();
    m_hintBody->clear();
    // The text is measured at the width it is expected to get: a sheet 560 wide gives 465, and the
    // result never falls below 100.
    const int width = qMax(100, this->width() - 95);
    const QFontMetrics fm(m_hintBody->font());
    const int h = fm.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, body).height();
    m_hintBody->setText(body);
    m_hintTitle->setText(title);
    m_hintBody->setMinimumHeight(h);
    m_hintPanel->setFixedHeight(h + 30 + m_hintTitle->sizeHint().height());
    m_hintPanel->show();
    setMinimumHeight(0);
    // Counted from the closed height, not the current one, so a second hint opened over the first
    // does not add to it. With a closed height of 420, a body of 45 and a title of 15, the panel
    // takes 45 + 30 + 15 = 90 and the sheet becomes 510.
    resize(this->width(), m_closedHeight + m_hintPanel->height());
    m_hintOpen = true;
}

void CPropShtMain::CloseHint()
{
    if (!m_hintOpen)
        return;
    m_hintPanel->hide();
    // The height reserved for the last text must go too, or it would outlive the hint it was
    // measured for.
    m_hintBody->setMinimumHeight(0);
    resize(width(), m_closedHeight);
    m_hintOpen = false;
}

void CPropShtMain::Go(int target)
{
    // Staying still activates the page again, which gives its OnSetActive the chance to restore
    // the buttons PressNext disabled.
    if (target == kStay)
        SetActivePage(ActiveIndex());
    else
        SetActivePage(target);
}

void CPropShtMain::PressNext()
{
    // Repeats the button's own state, so a direct call can do no more than a click could.
    if (!m_next->isEnabled() || !m_next->isVisible())
        return;
    CloseHint();
    CPropPage* page = ActivePage();
    // Disabled before the page starts its work, so that events handled during it cannot start a
    // second step, go back or cancel.
    EnableButton(ButtonNext, false);
    EnableButton(ButtonBack, false);
    EnableButton(ButtonCancel, false);
    Go(page->OnWizardNext());
}

void CPropShtMain::PressBack()
{
    if (!m_back->isEnabled())
        return;
    CloseHint();
    Go(ActivePage()->OnWizardBack());
}

void CPropShtMain::PressCancel()
{
    if (!m_cancel->isEnabled())
        return;
    // The page may refuse, and then the wizard stays open as it was.
    if (ActivePage()->OnQueryCancel()) {
        // Set before the dialog ends, so a close event arriving on the way is accepted without
        // asking again.
        m_ending = true;
        QDialog::reject();
    }
}

void CPropShtMain::PressFinish()
{
    if (!m_finish->isEnabled() || !m_finish->isVisible())
        return;
    m_ending = true;
    accept();
}

void CPropShtMain::reject()
{
    // Escape and the window's close box ask as Cancel does; on the final page they end the wizard.
    if (m_ending)
        return QDialog::reject();
    if (ActiveIndex() == PageWnk) {
        m_ending = true;
        return QDialog::reject();
    }
    // With Cancel disabled this does nothing, so Escape and the close box cannot end the wizard
    // during a page's work either.
    PressCancel();
}

void CPropShtMain::closeEvent(QCloseEvent* event)
{
    if (m_ending) {
        event->accept();
        return;
    }
    // The event itself never closes the sheet here; reject decides, and hides the dialog if the
    // end is agreed.
    event->ignore();
    reject();
}

int RunSetupWizard(const ProductDefaults& defaults)
{
    SetupConnection connection;
    connection.m_appName = defaults.m_appName;
    // The connection and the flow are declared before the sheet, which keeps a plain pointer to
    // the flow, so they are destroyed after it.
    SetupWizardFlow flow(defaults, &connection);
    CPropShtMain sheet(&flow);
    sheet.AddPage(new CPropPgIntro(&sheet));
    sheet.AddPage(new CPropPgChs(&sheet));
    sheet.AddPage(new CPropPgBase(&sheet));
    sheet.AddPage(new CPropPgUsr(&sheet));
    sheet.AddPage(new CPropPgUsrN(&sheet));
    sheet.AddPage(new CPropPgWnk(&sheet));
    sheet.exec();
    // The flow's outcome counts, not the dialog's result: the way the sheet was closed does not
    // change the code.
    return flow.m_success ? 0 : -1;
}
