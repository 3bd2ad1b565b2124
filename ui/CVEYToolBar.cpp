/*
 * Shows a toolbar from m_layout, a list of command numbers in which 0 is a separator. Create
 * stores the button table, the storage key and the callback that turns a command into a QAction;
 * Rebuild makes the actions from the layout. Customize edits the layout in a modal dialog and
 * applies each edit at once. SaveState and RestoreState keep the layout as text in an INI file;
 * Create itself shows the table's layout, not the stored one.
 */
#include "CVEYToolBar.h"

#include "db/AppPaths.h"

#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

CVEYToolBar::CVEYToolBar(QWidget* parent)
    : QToolBar(parent)
{
}

CVEYToolBar::~CVEYToolBar()
{
    // An empty subkey means no storage; EndAdjust and Reset keep the same rule.
    if (!m_subkey.isEmpty())
        SaveState();
}

bool CVEYToolBar::Create(QMainWindow* parent, const QList<VeyToolButton>* table, const QString& subkey,
                         const QString& valueName, std::function<QAction*(int)> actionFor)
{
    m_subkey = subkey;
    m_valueName = valueName;
    if (!parent)
        return false;
    setObjectName(QStringLiteral("toolbar_0xE800"));
    parent->addToolBar(this);
    // Only the pointer is kept, so the table must outlive the toolbar's use of it.
    m_table = table;
    m_actionFor = std::move(actionFor);
    if (table) {
        m_layout.clear();
        // Entries 101, separator, 102 become 101, 0, 102.
        for (const VeyToolButton& b : *table)
            m_layout << (b.IsSeparator() ? 0 : b.command);
        // A count that is already set stays and limits how many entries GetButtonInfo offers.
        if (m_buttonCount == 0)
            m_buttonCount = int(table->size());
    }
    Rebuild();
    return true;
}

// False past the last entry ends the callers' loops. bufferChars counts a terminator: 260 allows
// 259 characters, and 0 gives an empty text.
bool CVEYToolBar::GetButtonInfo(int index, VeyToolButton& entry, QString& text, int bufferChars) const
{
    if (!m_table || index < 0 || index >= m_buttonCount || index >= m_table->size())
        return false;
    entry = m_table->at(index);
    text = entry.text.left(qMax(0, bufferChars - 1)); // room for the terminator
    return true;
}

void CVEYToolBar::SetLayout(const QList<int>& commands)
{
    m_layout = commands;
    Rebuild();
}

void CVEYToolBar::Rebuild()
{
    clear();
    for (int command : m_layout) {
        if (command == 0) {
            addSeparator();
            continue;
        }
        // A command without an action is not shown but stays in m_layout, and so is saved again.
        if (QAction* a = m_actionFor ? m_actionFor(command) : nullptr)
            addAction(a);
    }
}

void CVEYToolBar::ToolbarChanged()
{
    Rebuild();
    if (auto* frame = qobject_cast<QMainWindow*>(parentWidget()))
        frame->update();
}

void CVEYToolBar::EndAdjust()
{
    if (!m_subkey.isEmpty())
        SaveState();
}

// Goes back to the layout last saved, not to the table's. During Customize this drops the edits
// made since the dialog opened, as saving waits for EndAdjust.
void CVEYToolBar::Reset()
{
    if (!m_subkey.isEmpty())
        RestoreState();
}

void CVEYToolBar::SaveState()
{
    QSettings reg(VeyPaths::RegistryFilePath(), QSettings::IniFormat);
    QStringList parts;
    for (int c : m_layout)
        parts << QString::number(c);
    // Written as text such as "101,0,102". An empty layout gives an empty string, which
    // RestoreState takes as nothing stored.
    reg.setValue(m_subkey + QLatin1Char('/') + m_valueName, parts.join(QLatin1Char(',')));
}

void CVEYToolBar::RestoreState()
{
    QSettings reg(VeyPaths::RegistryFilePath(), QSettings::IniFormat);
    const QString stored = reg.value(m_subkey + QLatin1Char('/') + m_valueName).toString();
    if (stored.isEmpty())
        return;
    QList<int> layout;
    for (const QString& p : stored.split(QLatin1Char(','), Qt::SkipEmptyParts))
        layout << p.toInt();
    SetLayout(layout);
}

bool CVEYToolBar::event(QEvent* e)
{
    // Shift+F10 is taken by the toolbar and goes nowhere else.
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_F10 && (k->modifiers() & Qt::ShiftModifier)) {
            // Accepting ShortcutOverride makes Qt send the key as a normal key press instead of
            // firing a shortcut; that press is then taken here too.
            e->accept();
            return true;
        }
    }
    return QToolBar::event(e);
}

void CVEYToolBar::contextMenuEvent(QContextMenuEvent* e)
{
    // Accepted so that it does not travel up to the main window, which would show its own menu of
    // toolbars.
    e->accept();
}

void CVEYToolBar::mouseDoubleClickEvent(QMouseEvent*)
{
    Customize();
}

// The customisation dialog: the buttons on offer and the buttons shown.
void CVEYToolBar::Customize()
{
    QDialog dlg(this);
    dlg.setWindowTitle(QStringLiteral("Dostosuj pasek narzędzi"));
    auto* available = new QListWidget(&dlg);
    auto* current = new QListWidget(&dlg);
    // Falls back to the bare number for a command the table does not offer, for instance from a
    // stored layout.
    auto textOf = [this](int command) {
        if (command == 0)
            return QStringLiteral("Separator");
        VeyToolButton e;
        QString t;
        for (int i = 0; GetButtonInfo(i, e, t, 260); ++i)
            if (e.command == command)
                return t;
        return QString::number(command);
    };
    // Builds both lists anew from m_layout. Row n on the right is entry n of m_layout, on which
    // the buttons below rely.
    auto fill = [&] {
        available->clear();
        current->clear();
        // Offered every time, since separators may repeat; a button already shown is left out.
        auto* sep = new QListWidgetItem(textOf(0), available);
        sep->setData(Qt::UserRole, 0);
        VeyToolButton e;
        QString t;
        for (int i = 0; GetButtonInfo(i, e, t, 260); ++i) {
            if (e.IsSeparator() || m_layout.contains(e.command))
                continue;
            auto* it = new QListWidgetItem(t, available);
            it->setData(Qt::UserRole, e.command);
        }
        for (int c : m_layout) {
            auto* it = new QListWidgetItem(textOf(c), current);
            it->setData(Qt::UserRole, c);
        }
    };
    fill();
    auto* add = new QPushButton(QStringLiteral("Dodaj ->"), &dlg);
    auto* remove = new QPushButton(QStringLiteral("<- Usuń"), &dlg);
    auto* up = new QPushButton(QStringLiteral("W górę"), &dlg);
    auto* down = new QPushButton(QStringLiteral("W dół"), &dlg);
    auto* reset = new QPushButton(QStringLiteral("Resetuj"), &dlg);
    auto* close = new QPushButton(QStringLiteral("Zamknij"), &dlg);
    // These lambdas hold local variables by reference, which works because exec() does not return
    // before the dialog closes.
    connect(add, &QPushButton::clicked, &dlg, [&] {
        QListWidgetItem* it = available->currentItem();
        if (!it || !QueryInsert())
            return;
        // Inserts before the selected row, or at the end without one: 103 at row 1 of 101, 0, 102
        // gives 101, 103, 0, 102.
        const int row = current->currentRow() < 0 ? int(m_layout.size()) : current->currentRow();
        // The number is read before fill(), which deletes the item.
        m_layout.insert(row, it->data(Qt::UserRole).toInt());
        ToolbarChanged();
        fill();
    });
    connect(remove, &QPushButton::clicked, &dlg, [&] {
        const int row = current->currentRow();
        if (row < 0 || !QueryDelete())
            return;
        m_layout.removeAt(row);
        ToolbarChanged();
        fill();
    });
    auto move = [&](int delta) {
        const int row = current->currentRow();
        const int to = row + delta;
        // The first row cannot go up nor the last one down; without a selection nothing moves.
        if (row < 0 || to < 0 || to >= m_layout.size() || !QueryInsert())
            return;
        m_layout.move(row, to);
        ToolbarChanged();
        fill();
        // fill() dropped the selection; restoring it lets repeated clicks carry the same button
        // on.
        current->setCurrentRow(to);
    };
    connect(up, &QPushButton::clicked, &dlg, [&] { move(-1); });
    connect(down, &QPushButton::clicked, &dlg, [&] { move(1); });
    connect(reset, &QPushButton::clicked, &dlg, [&] {
        Reset();
        fill();
    });
    connect(close, &QPushButton::clicked, &dlg, &QDialog::accept);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {add, remove, up, down, reset, close})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* row = new QHBoxLayout(&dlg);
    row->addWidget(available);
    row->addLayout(buttons);
    row->addWidget(current);
    dlg.exec();
    // Saves however the dialog was closed, as there is no cancel.
    EndAdjust();
}
