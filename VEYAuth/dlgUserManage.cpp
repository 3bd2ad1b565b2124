/*
 * Shows the users in m_users and turns the buttons into result codes for the surrounding sheet.
 * Each show refills the list and enables the controls only in multi-user mode, so m_users and
 * m_multiUser must be set before. Changing and deleting first resolve the marked row to
 * m_chosenUserId; then m_endSheet receives 1 for adding, 6 for changing or 3 for deleting. The
 * page itself changes no user.
 */
#include "dlgUserManage.h"

#include "AuthMessage.h"
#include "db/VeyMessageBox.h"

#include <QFontInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QFont ListFont()
{
    QFont f(QStringLiteral("Calibri"));
    f.setPixelSize(16);
    // QFontInfo tells which font the system really uses, not the one requested. Carlito is
    // accepted as well because it has the same metrics as Calibri; any other substitute leads to
    // Arial at 14 pixels.
    const QString family = QFontInfo(f).family();
    if (family.compare(QLatin1String("Calibri"), Qt::CaseInsensitive) == 0 ||
        family.compare(QLatin1String("Carlito"), Qt::CaseInsensitive) == 0)
        return f;
    QFont arial(QStringLiteral("Arial"));
    arial.setPixelSize(14);
    return arial;
}

} // namespace

dlgUserManage::dlgUserManage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("dlgUserManage"));
    auto* layout = new QVBoxLayout(this);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("lstUsers"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows stay in the order of m_users.
    m_list->setSortingEnabled(false);
    m_list->header()->setSectionsClickable(false);
    // SizeColumns shares out the width; a stretched last column would override its share.
    m_list->header()->setStretchLastSection(false);
    m_list->setFont(ListFont());
    m_list->setHeaderLabels({QStringLiteral("Login"), QStringLiteral("Imię"), QStringLiteral("Nazwisko"),
                             QStringLiteral("Rola")});
    layout->addWidget(m_list);

    auto* buttons = new QHBoxLayout;
    m_btnAdd = new QPushButton(QStringLiteral("&Dodaj"), this);
    m_btnAdd->setObjectName(QStringLiteral("btnAdd"));
    m_btnChange = new QPushButton(QStringLiteral("&Zmień"), this);
    m_btnChange->setObjectName(QStringLiteral("btnChange"));
    m_btnDelete = new QPushButton(QStringLiteral("&Usuń"), this);
    m_btnDelete->setObjectName(QStringLiteral("btnDelete"));
    for (QPushButton* b : {m_btnAdd, m_btnChange, m_btnDelete}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);

    connect(m_btnAdd, &QPushButton::clicked, this, [this] { EndWith(1); });
    connect(m_btnChange, &QPushButton::clicked, this, [this] {
        if (ChooseMarked())
            EndWith(6);
    });
    // A double click does the same as the change button. Fill disables the list outside multi-user
    // mode, so this way is then closed too.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (ChooseMarked())
            EndWith(6);
    });
    connect(m_btnDelete, &QPushButton::clicked, this, [this] {
        if (ChooseMarked())
            EndWith(3);
    });
}

QString dlgUserManage::RoleText(const __user& user)
{
    // Only the value 1 counts as administrator; every other value is shown as an ordinary user.
    return user.admin == 1 ? QStringLiteral("Administrator") : QStringLiteral("Użytkownik");
}

void dlgUserManage::showEvent(QShowEvent* event)
{
    Fill();
    QWidget::showEvent(event);
    // Repeated after the base handler, as the widths depend on the viewport's current width.
    SizeColumns();
}

void dlgUserManage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    SizeColumns();
}

void dlgUserManage::Fill()
{
    // Deletes the old items; the new ones below belong to the list through their parent argument.
    m_list->clear();
    for (const __user& u : m_users)
        new QTreeWidgetItem(m_list, {u.login, u.firstName, u.surname, RoleText(u)});
    for (QWidget* w : {static_cast<QWidget*>(m_list), static_cast<QWidget*>(m_btnAdd),
                       static_cast<QWidget*>(m_btnChange), static_cast<QWidget*>(m_btnDelete)})
        w->setEnabled(m_multiUser);
}

void dlgUserManage::SizeColumns()
{
    // Leaves 16 pixels unused and never goes below zero. A viewport of 416 gives 400, hence
    // columns of 80, 80, 120 and 120. The integer division rounds down, so the columns never
    // exceed this width.
    const int width = qMax(0, m_list->viewport()->width() - 16);
    const int percent[4] = {20, 20, 30, 30};
    for (int c = 0; c < 4; ++c)
        m_list->setColumnWidth(c, width * percent[c] / 100);
}

bool dlgUserManage::ChooseMarked()
{
    const QList<QTreeWidgetItem*> marked = m_list->selectedItems();
    if (marked.isEmpty()) {
        ShowAuthMessage(Vey::MB_OK | Vey::MB_ICONERROR, QStringLiteral("Proszę wybrać użytkownika!"));
        return false;
    }
    // The row carries no id, so the user is found again by the login in column 0; with equal
    // logins the first in m_users wins.
    const QString login = marked.first()->text(0);
    // Reset first, so that an earlier choice cannot survive. True only says that a row was marked:
    // if no login matches, the id stays -1.
    m_chosenUserId = -1;
    for (const __user& u : m_users)
        if (u.login == login) {
            m_chosenUserId = u.USER_ID;
            break;
        }
    return true;
}

void dlgUserManage::EndWith(int code)
{
    // Calling an empty std::function throws, so without a sheet the action has no effect.
    if (m_endSheet)
        m_endSheet(code);
}
