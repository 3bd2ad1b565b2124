/*
 * Builds the small status window of a lengthy operation and keeps its text and cancel state. A
 * press of the button only sets a flag; the waiting code has to poll Cancelled and stop by itself.
 */
#include "CWaitDlg.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

CWaitDlg::CWaitDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral("Proszę czekać..."));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    // A busy bar stands for the animation: it moves without end.
    m_animation = new QProgressBar(this);
    m_animation->setRange(0, 0);
    m_animation->setTextVisible(false);
    m_text = new QLabel(QStringLiteral("Inicjowanie, proszę czekać..."), this);
    m_text->setMinimumWidth(360);
    m_cancel = new QPushButton(QStringLiteral("Anuluj"), this);
    m_cancel->setVisible(false);
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_cancelled = true; });
    layout->addWidget(m_animation);
    layout->addWidget(m_text);
    layout->addWidget(m_cancel, 0, Qt::AlignRight);
    adjustSize();
    if (QScreen* s = QApplication::primaryScreen()) {
        const QRect g = s->availableGeometry();
        move(g.left() + (g.width() - width()) / 2, g.top() + 100);
    }
}

void CWaitDlg::SetText(QString text)
{
    m_text->setText(text);
    // Painted at once, because a caller busy with a long step may not return to the event loop for
    // some time.
    if (isVisible())
        repaint();
}

QString CWaitDlg::Text() const
{
    return m_text->text();
}

void CWaitDlg::ShowCancel(bool show)
{
    // A press survives repeated calls while the button stays visible; showing it again after it
    // was hidden starts with the flag cleared.
    if (show && !m_cancel->isVisible())
        m_cancelled = false;
    m_cancel->setVisible(show);
}
