/*
 * Shows a small modeless window, kept on top, with a busy bar, a text and one button while a
 * restart is under way. SetPredecessor() stores the process id and start time that OnCancel()
 * later uses to choose between signalling that process and telling this program's event loops to
 * quit.
 */
#include "CRestartWaitDlg.h"

#include "CInstanceLock.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <csignal>
#include <sys/types.h>

CRestartWaitDlg::CRestartWaitDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral("VEY Lumetra"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    // A busy bar stands for the animation: it moves without end.
    auto* animation = new QProgressBar(this);
    animation->setRange(0, 0);
    animation->setTextVisible(false);
    m_text = new QLabel(QStringLiteral("Trwa restart programu…"), this);
    m_text->setMinimumWidth(300);
    auto* cancel = new QPushButton(QStringLiteral("Anuluj"), this);
    connect(cancel, &QPushButton::clicked, this, &CRestartWaitDlg::OnCancel);
    layout->addWidget(animation);
    layout->addWidget(m_text);
    layout->addWidget(cancel, 0, Qt::AlignHCenter);
    adjustSize();
}

void CRestartWaitDlg::SetText(const QString& text)
{
    m_text->setText(text);
}

QString CRestartWaitDlg::Text() const
{
    return m_text->text();
}

void CRestartWaitDlg::showEvent(QShowEvent* event)
{
    move(100, 100);
    QDialog::showEvent(event);
}

// Escape and the window's close button do not close it.
void CRestartWaitDlg::reject()
{
}

void CRestartWaitDlg::SetPredecessor(qint64 pid, quint64 startTime)
{
    m_pid = pid;
    m_started = startTime;
}

void CRestartWaitDlg::OnCancel()
{
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    quint64 started = 0;
    // The process is looked up again at the click, since it may have ended and its id gone to
    // another one: only an equal start time shows it is still the same. SIGTERM merely asks it to
    // end, so the window stays open afterwards.
    if (m_pid <= 0 || !CInstanceLock::IsProgramCopy(m_pid, exe, &started) || started != m_started) {
        QCoreApplication::exit(18);
        return;
    }
    ::kill(pid_t(m_pid), SIGTERM);
}
