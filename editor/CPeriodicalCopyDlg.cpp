/*
 * Shows one issue of a periodical in a form and writes it through CopiesStore, and also holds the
 * small dialog that asks how issues are to be removed. exec prepares the form first: a new issue
 * gets default values, an existing one is read and kept in m_loaded, and a failed read ends the
 * call before the form is shown. While an issue is being added, leaving the issue or volume field
 * derives the sort number and the year from the typed text. OnOK saves and closes the form only
 * when the store reports success, and only then sets the texts the caller reads.
 */
#include "CPeriodicalCopyDlg.h"

#include "CopiesStore.h"
#include "db/VeyMessageBox.h"

#include <QDate>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {
// The text from its first digit on, and the leading number of that (-1 when none).
int LeadingNumberAfterNonDigits(const QString& text)
{
    // For "nr 12/2005" the scan skips "nr " and stops at the slash, giving 12. At most nine digits
    // are converted, so a long run can't overflow an int: "1234567890" gives 123456789.
    int i = 0;
    while (i < text.size() && !text.at(i).isDigit())
        ++i;
    int j = i;
    while (j < text.size() && text.at(j).isDigit())
        ++j;
    return j > i ? text.mid(i, qMin(j - i, 9)).toInt() : -1;
}
} // namespace

CPeriodicalCopyDlg::CPeriodicalCopyDlg(QWidget* parent, CSQLConnection* connection)
    : QDialog(parent), m_pConnection(connection)
{
    setWindowTitle(QStringLiteral("Egzemplarz czasopisma"));
    auto* form = new QFormLayout;
    auto digits = [](QLineEdit* e) {
        // Nine digits always fit an int. The pattern also accepts an empty field, which OnOK
        // stores as -1.
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), e));
    };
    m_issue = new QLineEdit;
    m_issue->setObjectName(QStringLiteral("1228"));
    m_issue->setMaxLength(50);
    m_serial = new QLineEdit;
    m_serial->setObjectName(QStringLiteral("1229"));
    digits(m_serial);
    m_volume = new QLineEdit;
    m_volume->setObjectName(QStringLiteral("1230"));
    m_volume->setMaxLength(50);
    m_year = new QLineEdit;
    m_year->setObjectName(QStringLiteral("1231"));
    digits(m_year);
    m_count = new QLineEdit;
    m_count->setObjectName(QStringLiteral("1232"));
    digits(m_count);
    form->addRow(QStringLiteral("Zeszyt:"), m_issue);
    form->addRow(QStringLiteral("Nr zeszytu:"), m_serial);
    form->addRow(QString(), new QLabel(QStringLiteral("(pole do sortowania)")));
    form->addRow(QStringLiteral("Rocznik:"), m_volume);
    form->addRow(QStringLiteral("Rok:"), m_year);
    form->addRow(QString(), new QLabel(QStringLiteral("(pole do sortowania)")));
    form->addRow(QStringLiteral("Ilość egz.:"), m_count);
    auto* buttons = new QDialogButtonBox;
    m_ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    m_cancel = buttons->addButton(QStringLiteral("&Anuluj"), QDialogButtonBox::RejectRole);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // OK goes to OnOK, not straight to accept, so the form stays open with its contents when
    // saving fails.
    connect(m_ok, &QPushButton::clicked, this, &CPeriodicalCopyDlg::OnOK);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The signal comes when a field loses the focus or Enter is pressed in it. Text set by the
    // program doesn't raise it.
    connect(m_issue, &QLineEdit::editingFinished, this, &CPeriodicalCopyDlg::IssueLeft);
    connect(m_volume, &QLineEdit::editingFinished, this, &CPeriodicalCopyDlg::VolumeLeft);
}

QString CPeriodicalCopyDlg::ResultText() const
{
    // The slash appears only between two non-empty parts: "2005" and "3" give "2005/3", while "3"
    // without a year stays "3".
    if (m_strYear.isEmpty() || m_strNumber.isEmpty())
        return m_strYear + m_strNumber;
    return m_strYear + QLatin1Char('/') + m_strNumber;
}

int CPeriodicalCopyDlg::exec()
{
    if (!OnInitDialog())
        return QDialog::Rejected;
    return QDialog::exec();
}

bool CPeriodicalCopyDlg::OnInitDialog()
{
    // The state is reset on each run, so a dialog object can be used again after a failed read.
    m_readFailed = false;
    for (QLineEdit* e : {m_issue, m_serial, m_volume, m_year, m_count}) {
        e->clear();
        e->setReadOnly(m_bReadOnly);
    }
    // Zero or a negative id means a new issue. OnOK chooses between adding and updating by the
    // same test, so the two must stay alike.
    const bool add = m_nCopyId <= 0;
    // The auto-fill is armed for new issues only, so leaving a field of a stored issue doesn't
    // change its saved sort number or year.
    m_fillIssue = m_fillVolume = add;
    if (add) {
        m_year->setText(QString::number(QDate::currentDate().year()));
        m_count->setText(QStringLiteral("1"));
    } else {
        CopiesStore store(m_pConnection);
        m_loaded = CopiesStore::Issue();
        // The form is filled only from the stored issue: OK writes every field of it.
        if (const Loaded read = store.LoadIssue(m_nCopyId, m_loaded); read != Loaded::Row) {
            CopiesStore::TellCopyNotRead(read, m_nCopyId, store.Error());
            m_readFailed = true;
            return false;
        }
        // The reverse of the conversion in OnOK: a stored -1 shows as an empty field and goes back
        // as -1.
        auto number = [](int n) { return n < 0 ? QString() : QString::number(n); };
        m_issue->setText(m_loaded.number);
        m_serial->setText(number(m_loaded.serial));
        m_volume->setText(m_loaded.volumeText);
        m_year->setText(number(m_loaded.year));
        m_count->setText(number(m_loaded.count));
    }
    // In read-only mode there is nothing to discard, so OK alone remains, and OnOK then closes
    // without using the store.
    m_cancel->setVisible(!m_bReadOnly);
    return true;
}

void CPeriodicalCopyDlg::IssueLeft()
{
    if (!m_fillIssue)
        return;
    // The rule works once per run of the form, so a sort number corrected by hand survives a later
    // visit to the issue field.
    m_fillIssue = false;
    const QString text = m_issue->text();
    const int number = LeadingNumberAfterNonDigits(text);
    if (number >= 0)
        m_serial->setText(QString::number(number));
    const int slash = text.indexOf(QLatin1Char('/'));
    if (slash >= 0) {
        const int after = LeadingNumberAfterNonDigits(text.mid(slash + 1));
        if (after >= 0) {
            // A one-digit number after the slash is padded. "3/5" gives serial 3, volume "05" and
            // year 2005; "12/98" gives 12, "98" and 1998.
            m_volume->setText(after < 10 ? QStringLiteral("0%1").arg(after) : QString::number(after));
            // Armed again because the volume rule may already have been used up, and called
            // directly because setText raises no editingFinished. The new volume text therefore
            // replaces the year even if that was filled before.
            m_fillVolume = true;
            VolumeLeft();
        }
    }
}

void CPeriodicalCopyDlg::VolumeLeft()
{
    if (!m_fillVolume)
        return;
    m_fillVolume = false;
    const int n = LeadingNumberAfterNonDigits(m_volume->text());
    // Two-digit years turn at 50: 49 becomes 2049 and 50 becomes 1950. Numbers from 1900 to 2100
    // are taken as they are. Others, such as 150, leave the year field unchanged, as does a text
    // without digits.
    if ((n >= 0 && n <= 99) || (n >= 1900 && n <= 2100))
        m_year->setText(QString::number(n < 50 ? n + 2000 : (n <= 99 ? n + 1900 : n)));
}

void CPeriodicalCopyDlg::OnOK()
{
    if (m_readFailed)
        return; // nothing was read, so nothing is written back
    if (m_bReadOnly) {
        // Closing the read-only view leaves m_strYear and m_strNumber as they were.
        accept();
        return;
    }
    // An empty number field is no number (-1).
    auto number = [](const QLineEdit* e) {
        const QString t = e->text().trimmed();
        return t.isEmpty() ? -1 : t.toInt();
    };
    CopiesStore::Issue issue;
    issue.number = m_issue->text().trimmed();
    issue.serial = number(m_serial);
    issue.volumeText = m_volume->text().trimmed();
    issue.year = number(m_year);
    issue.count = number(m_count);
    CopiesStore store(m_pConnection);
    QString message;
    // An add succeeds when AddIssue returns a positive value. An update also passes m_loaded, the
    // issue as it was when the form was filled, beside the new values.
    const bool ok = m_nCopyId <= 0 ? store.AddIssue(m_nDescriptionId, issue, message) > 0
                                   : store.UpdateIssue(m_nCopyId, issue, m_loaded, message);
    if (!ok) {
        // An empty message: the librarian kept another workstation's change; the dialog stays open.
        if (!message.isEmpty())
            VeyMessageBox(message, Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    // Set only after a successful save, so ResultText describes what was stored. An issue without
    // a text falls back to its sort number.
    m_strYear = m_year->text().trimmed();
    m_strNumber = issue.number.isEmpty() ? m_serial->text().trimmed() : issue.number;
    accept();
}

CPeriodicalDeleteChoiceDlg::CPeriodicalDeleteChoiceDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Usuń"));
    m_only = new QRadioButton(QStringLiteral("Usuń tylko z rocznika"));
    m_only->setObjectName(QStringLiteral("1390"));
    m_forGood = new QRadioButton(QStringLiteral("Usuń na stałe (zmiany nie można cofnąć)"));
    m_forGood->setObjectName(QStringLiteral("1392"));
    // The milder choice is preselected, so confirming without a look doesn't delete for good.
    m_only->setChecked(true);
    auto* buttons = new QDialogButtonBox;
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Anuluj"), QDialogButtonBox::RejectRole);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_only);
    layout->addWidget(m_forGood);
    layout->addWidget(buttons);
    connect(ok, &QPushButton::clicked, this, [this] {
        // The choice is copied only on OK. After a cancel m_nChoice keeps its earlier value, so
        // callers must look at the dialog's result first.
        m_nChoice = m_forGood->isChecked() ? 1 : 0;
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}
