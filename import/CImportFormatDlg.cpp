/*
 * Lets the user name a data format and is read in two steps: exec() tells whether the user went
 * on, and Choice() which format was picked. A picked format stays in Choice() when the window is
 * closed with Esc, so the number counts just after acceptance.
 */
#include "CImportFormatDlg.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CImportFormatDlg::CImportFormatDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Format danych"));
    if (CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);
    auto* layout = new QVBoxLayout(this);
    m_text = new QLabel(QStringLiteral("Program nie rozpoznał formatu importowanych danych. Określ format danych źródłowych:"), this);
    m_text->setWordWrap(true);
    layout->addWidget(m_text);
    const char* names[3] = {"USMARC", "MARCBN - księgozbiór", "MARCBN - kartoteka"};
    for (int i = 0; i < 3; ++i) {
        m_formats[i] = new QRadioButton(QString::fromUtf8(names[i]), this);
        layout->addWidget(m_formats[i]);
        connect(m_formats[i], &QRadioButton::clicked, this, [this, i] {
            // The button's position is the number Choice() returns: the second button, MARCBN -
            // księgozbiór, gives 1. m_yes is created after this loop but before a click can
            // arrive.
            m_choice = i;
            m_yes->setEnabled(true);
        });
    }
    layout->addWidget(new QLabel(QStringLiteral("Czy chcesz kontynuować import?"), this));
    auto* buttons = new QHBoxLayout;
    m_yes = new QPushButton(QStringLiteral("&Tak"), this);
    m_yes->setEnabled(false);
    auto* no = new QPushButton(QStringLiteral("&Nie"), this);
    buttons->addWidget(m_yes);
    buttons->addWidget(no);
    layout->addLayout(buttons);
    connect(m_yes, &QPushButton::clicked, this, &QDialog::accept);
    connect(no, &QPushButton::clicked, this, [this] {
        m_choice = -1;
        reject();
    });
}

CImportFormatDlg::~CImportFormatDlg() = default;

QString CImportFormatDlg::Text() const
{
    return m_text->text();
}
