/*
 * Holds the users page and the settings page in tabs and turns the end of the sheet into one
 * result code. Each page gets a callback in m_endSheet that calls done, so an action on a page
 * closes the whole sheet with that page's code.
 */
#include "dlgManage.h"

#include "dlgUserManage.h"
#include "dlgUstawienia.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

dlgManage::dlgManage(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgManage"));
    setWindowTitle(QStringLiteral("VEY Lumetra"));
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabs"));
    m_users = new dlgUserManage(m_tabs);
    m_settings = new dlgUstawienia(m_tabs);
    m_tabs->addTab(m_users, QStringLiteral("Użytkownicy"));
    m_tabs->addTab(m_settings, QStringLiteral("Ustawienia"));
    layout->addWidget(m_tabs);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Anuluj"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    m_users->m_endSheet = [this](int code) { done(code); };
    m_settings->m_endSheet = [this](int code) { done(code); };
    resize(640, 440);
}

// The base accept would end with 1, which callers read as "add a user"; OK must therefore give
// ClosedCode, as cancelling does.
void dlgManage::accept()
{
    done(ClosedCode);
}

void dlgManage::reject()
{
    done(ClosedCode);
}
