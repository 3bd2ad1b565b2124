/*
 * Shows a modal-style backup reminder that the user has to wait out for ten seconds. The
 * constructor records a start time and starts a one-second timer; each tick recomputes the
 * remaining time, and the dialog accepts itself once none is left. Until then key presses are
 * swallowed and close requests refused.
 */
#include "CArchiveReminderDlg.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QTimerEvent>
#include <QVBoxLayout>

namespace {

qint64 NowSeconds() { return QDateTime::currentSecsSinceEpoch(); }

} // namespace

CArchiveReminderDlg::CArchiveReminderDlg(QWidget* parent) : QDialog(parent), m_now(NowSeconds)
{
    setWindowTitle(QStringLiteral("VEY Lumetra"));
    // Removes only the title bar button; close requests arriving another way still reach
    // closeEvent.
    setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    auto* warning = new QLabel(QStringLiteral("UWAGA! Ostatnią archiwizację przeprowadzono ponad tydzień temu! Proszę wykonać "
                                              "archiwizację bazy danych!"),
                               this);
    warning->setWordWrap(true);
    QFont bold = warning->font();
    bold.setBold(true);
    warning->setFont(bold);
    auto* advice = new QLabel(QStringLiteral("Archiwizację najlepiej robić codziennie, wówczas nawet awaria komputera nie "
                                             "spowoduje utraty dużej ilości danych."),
                              this);
    advice->setWordWrap(true);
    m_countdown = new QLabel(QStringLiteral("Program uruchomi się za 10 s."), this);
    layout->addWidget(warning);
    layout->addWidget(advice);
    layout->addWidget(m_countdown);
    m_start = m_now();
    m_timerId = startTimer(1000);
}

void CArchiveReminderDlg::OnTimer()
{
    // Derived from the clock rather than by counting ticks, so late ticks don't lengthen the wait:
    // start 100, now 103 gives 7. A delayed tick can skip zero and go negative, hence the <= test.
    m_secondsLeft = int(10 - (m_now() - m_start));
    m_countdown->setText(QStringLiteral("Program uruchomi się za %1 s.").arg(m_secondsLeft));
    if (m_secondsLeft <= 0) {
        if (m_timerId) {
            killTimer(m_timerId);
            m_timerId = 0;
        }
        accept();
    }
}

void CArchiveReminderDlg::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timerId)
        OnTimer();
    else
        QDialog::timerEvent(event);
}

void CArchiveReminderDlg::keyPressEvent(QKeyEvent* event)
{
    // QDialog's handler, which rejects on Escape, must not be called here.
    event->accept(); // Enter and Escape do nothing
}

void CArchiveReminderDlg::closeEvent(QCloseEvent* event)
{
    if (m_secondsLeft > 0)
        event->ignore();
    else
        QDialog::closeEvent(event);
}
