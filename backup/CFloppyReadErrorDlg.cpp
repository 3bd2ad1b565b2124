/*
 * Asks what to do about an unreadable block and turns the clicked button into an answer code. Each
 * button passes its code to Answer, which ends the dialog with it, and RunFloppyReadErrorDialog
 * maps everything else to skipping the disk.
 */
#include "CFloppyReadErrorDlg.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CFloppyReadErrorDlg::CFloppyReadErrorDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Odczyt z dyskietki"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Uwaga!!!\n \nUszkodzony sektor na dyskietce!"), this));
    auto* line = new QFrame(this); // 1031
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    m_ignoreNext = new QCheckBox(QStringLiteral("Ignoruj &następne..."), this);
    layout->addWidget(m_ignoreNext);
    auto* buttons = new QHBoxLayout;
    // The inner lambda copies answer, because it runs long after this helper has returned.
    auto add = [&](const QString& text, const char* name, int answer) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, answer] { Answer(answer); });
        return b;
    };
    add(QStringLiteral("&Ponów odczyt"), "retry", Retry)->setDefault(true);
    add(QStringLiteral("&Ignoruj błąd"), "ignore", Ignore);
    add(QStringLiteral("Pomiń &dysk"), "skip", SkipDisk);
    add(QStringLiteral("&Anuluj"), "cancel", Cancel);
    layout->addLayout(buttons);
}

// The check box counts only together with Ignore: 4 becomes 5. With the other buttons its state
// has no effect.
void CFloppyReadErrorDlg::Answer(int answer)
{
    if (answer == Ignore && m_ignoreNext->isChecked())
        answer = IgnoreAll;
    done(answer);
}

int RunFloppyReadErrorDialog(QWidget* parent)
{
    CFloppyReadErrorDlg dlg(parent);
    const int answer = dlg.exec();
    // Escape or the close box ends the dialog with 0, which lies outside 1 to 5 and so becomes
    // SkipDisk.
    return answer >= CFloppyReadErrorDlg::Retry && answer <= CFloppyReadErrorDlg::IgnoreAll ? answer
                                                                                          : CFloppyReadErrorDlg::SkipDisk;
}
