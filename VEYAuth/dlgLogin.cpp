/*
 * Offers the logins in a list, takes a password and hands both back through members. m_logins and
 * m_preselect must be set before the dialog is shown, because showEvent loads the widgets from
 * them. On OK, accept copies the widgets into m_login and m_password before closing; cancelling
 * leaves those two as they were.
 */
#include "dlgLogin.h"

#include "AuthBitmaps.h"

#include <QCollator>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

dlgLogin::dlgLogin(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgLogin"));
    setWindowTitle(QStringLiteral("Logowanie"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AuthBitmaps::BannerLabel(false, this));

    auto* form = new QFormLayout;
    m_cbLogin = new QComboBox(this);
    m_cbLogin->setObjectName(QStringLiteral("cmbLogin"));
    m_cbLogin->setEditable(false);
    m_edPassword = new QLineEdit(this);
    m_edPassword->setObjectName(QStringLiteral("edtPassword"));
    m_edPassword->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Login:"), m_cbLogin);
    form->addRow(QStringLiteral("Hasło:"), m_edPassword);
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Anuluj"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(300, sizeHint().height());
}

QStringList dlgLogin::SortedLogins(const QStringList& logins)
{
    QCollator collator(QLocale(QLocale::Polish, QLocale::Poland));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    QStringList sorted = logins;
    // Stable, so logins that differ only in case, such as "Anna" and "anna", compare equal and
    // keep the order they came in.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    return sorted;
}

int dlgLogin::PreselectIndex(const QStringList& sorted, const QString& preselect)
{
    if (sorted.isEmpty())
        return -1;
    // With "adam", "Anna", "jan" and the text "an" this gives 1. An empty text matches the first
    // login and gives 0.
    for (int i = 0; i < sorted.size(); ++i)
        if (sorted[i].startsWith(preselect, Qt::CaseInsensitive))
            return i;
    return 0;
}

void dlgLogin::showEvent(QShowEvent* event)
{
    const QStringList sorted = SortedLogins(m_logins);
    // Emptied first, since addItems appends and a second showing would list the logins twice.
    m_cbLogin->clear();
    m_cbLogin->addItems(sorted);
    m_cbLogin->setCurrentIndex(PreselectIndex(sorted, m_preselect));
    m_edPassword->clear();
    m_edPassword->setFocus();
    QDialog::showEvent(event);
}

void dlgLogin::accept()
{
    // Nothing is checked here: with no logins listed, OK still closes the dialog and m_login is
    // empty, so the caller must judge both values.
    m_login = m_cbLogin->currentText();
    m_password = m_edPassword->text();
    QDialog::accept();
}
