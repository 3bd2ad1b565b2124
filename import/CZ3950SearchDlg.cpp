/*
 * Asks for one search criterion, a text and a server, and turns the answers into a Z3950Search.
 * The constructor only lays out the controls; OnInitDialog fills them on the first show, or on the
 * first BuildQuery when the dialog was never shown. "Szukaj" runs accept, which closes the dialog
 * only when BuildQuery has completed m_search. The caller reads the outcome through search().
 */
#include "CZ3950SearchDlg.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/VeyMessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CZ3950SearchDlg::CZ3950SearchDlg(CSQLConnection* connection, bool z3950Switch, QWidget* parent)
    : QDialog(parent), m_connection(connection), m_switch(z3950Switch)
{
    setWindowTitle(QStringLiteral("Pobieranie opisu z internetu"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_server = new QComboBox(this);
    m_server->setObjectName(QStringLiteral("1681"));
    m_criterion = new QComboBox(this);
    m_criterion->setObjectName(QStringLiteral("1682"));
    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("1683"));
    form->addRow(new QLabel(QStringLiteral("Serwer:"), this), m_server);
    form->addRow(m_criterion, m_text);
    layout->addLayout(form);
    m_remove = new QCheckBox(QStringLiteral("Usuń poprzednio znalezione opisy"), this);
    m_remove->setObjectName(QStringLiteral("1771"));
    m_remove->hide();
    layout->addWidget(m_remove);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Szukaj"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Anuluj"), QDialogButtonBox::RejectRole);
    // accept is virtual, so this reaches the override below and BuildQuery runs before the dialog
    // can close.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void CZ3950SearchDlg::showEvent(QShowEvent* event)
{
    OnInitDialog();
    QDialog::showEvent(event);
}

void CZ3950SearchDlg::OnInitDialog()
{
    // showEvent and BuildQuery both come here. A second pass would append every entry to the combo
    // boxes again and reset the user's choices.
    if (m_initialised)
        return;
    m_initialised = true;
    if (CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);
    // The order matters: BuildQuery passes the index of this box on as the Z3950Query criterion.
    m_criterion->addItems({QStringLiteral("ISBN"), QStringLiteral("Autor"), QStringLiteral("Tytuł")});
    m_rows.clear();
    (void)Z3950Query::LoadServers(m_connection, m_switch, m_rows);
    for (const Z3950Query::ServerRow& row : std::as_const(m_rows)) {
        m_server->addItem(row.name);
        if (row.name == QStringLiteral("Biblioteka Narodowa")) {
            m_search.nationalHost = row.host;
            m_search.nationalSelected = QStringLiteral("T");
        } else {
            m_search.orpegHost = row.host;
            m_search.orpegName = row.name;
            m_search.orpegSelected = QStringLiteral("T");
        }
    }
    m_server->setCurrentIndex(m_server->count() > 0 ? 0 : -1);
    m_criterion->setCurrentIndex(0);
    // fromResults and resultsEmpty are read just this once, so they must be set before the first
    // show. Otherwise the box stays hidden and unchecked, and removePrevious comes out false.
    if (fromResults) {
        m_remove->show();
        m_remove->setEnabled(!resultsEmpty);
        m_remove->setChecked(true);
    }
}

bool CZ3950SearchDlg::BuildQuery()
{
    OnInitDialog();
    const int criterion = m_criterion->currentIndex();
    const QString text = m_text->text();
    // Only an ISBN that fails the check raises the question. Any answer but yes leaves m_search as
    // it was and keeps the dialog open.
    if (criterion == Z3950Query::Isbn && !Z3950Query::IsValidIsbn(text) &&
        VeyMessageBox(QStringLiteral("Błędny numer ISBN, czy mimo to chcesz kontynuować szukanie?"),
                      Vey::MB_YESNO | Vey::MB_ICONQUESTION) != Vey::IDYES)
        return false;
    Z3950Query::Build(criterion, text, m_server->currentText(), m_search);
    m_search.removePrevious = m_remove->isChecked();
    return true;
}

void CZ3950SearchDlg::accept()
{
    if (BuildQuery())
        QDialog::accept();
}
