/*
 * Asks with two radio buttons whether withdrawn copies are counted and keeps the answer in
 * m_nIncludeWithdrawn as 1 or 0. The click handlers write the field at once, before OK is pressed,
 * so a caller has to look at the dialog's result to tell a confirmed choice from a cancelled one.
 */
#include "CStatParamsDlg.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CStatParamsDlg::CStatParamsDlg(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("456"));
    setWindowTitle(QStringLiteral("Parametry"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Ubytki"), this);
    group->setObjectName(QStringLiteral("1860"));
    auto* radios = new QVBoxLayout(group);
    m_include = new QRadioButton(QStringLiteral("Uwzględniać ubytki"), group);
    m_include->setObjectName(QStringLiteral("1858"));
    m_ignore = new QRadioButton(QStringLiteral("Ignorować ubytki"), group);
    m_ignore->setObjectName(QStringLiteral("1859"));
    radios->addWidget(m_include);
    radios->addWidget(m_ignore);
    layout->addWidget(group);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("1"));
    m_ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Anuluj"), this);
    cancel->setObjectName(QStringLiteral("2"));
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The clicked signal comes from a click and not from setChecked, so the preselection in
    // showEvent does not write the field; it agrees with the field's starting value of 1.
    connect(m_include, &QRadioButton::clicked, this, [this] { m_nIncludeWithdrawn = 1; });
    connect(m_ignore, &QRadioButton::clicked, this, [this] { m_nIncludeWithdrawn = 0; });
}

void CStatParamsDlg::showEvent(QShowEvent* event)
{
    // A dialog can be hidden and shown again; the flag keeps a later show from resetting the
    // choice already made.
    if (!m_initialised) {
        m_initialised = true;
        if (CProgramSettings* s = VeyApp().m_settings)
            s->SetDlgFont(this);
        m_include->setChecked(true);
        m_ok->setFocus();
    }
    QDialog::showEvent(event);
}
