#include "ProgramUi.h"

#include "VeyResources.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QMimeDatabase>
#include <QHeaderView>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>
#include <QWindow>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <clocale>

namespace ProgramUi {

namespace {

// The bar Qt draws itself for a sub-window of the main window: its buttons and the title at the bar's
// font, as the style lays them out.
int SubWindowBarWidth(QWidget* frame)
{
    QStyleOptionTitleBar opt;
    opt.initFrom(frame);
    opt.text = frame->windowTitle();
    opt.titleBarFlags = frame->windowFlags();
    opt.titleBarState = int(frame->windowState());
    opt.subControls = QStyle::SC_All;
    QStyle* style = frame->style();
    const int wide = 4000;
    opt.rect = QRect(0, 0, wide, style->pixelMetric(QStyle::PM_TitleBarHeight, &opt, frame));
    const int label = style->subControlRect(QStyle::CC_TitleBar, &opt, QStyle::SC_TitleBarLabel, frame).width();
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    // The style elides a few pixels short of the label's room.
    return wide - label + 16 + QFontMetrics(font).horizontalAdvance(opt.text);
}

// The bar a window manager draws over a window of its own: the window's picture and three buttons
// (minimize, maximize, close; most window managers show them for a dialog too), each about as wide as
// the bar is high, a bar's height of room around the title, and the title in bold at the largest of the
// session's desktop font, the program's and the window's (a window manager keeps its own font when the
// program's is made smaller). The bar is as high as the window manager's once the window is framed,
// and until then as the style's.
int WindowManagerBarWidth(QWidget* frame)
{
    QFont font = QApplication::font();
    for (const QFont& other : {frame->font(), QFontDatabase::systemFont(QFontDatabase::GeneralFont)})
        if (other.pointSizeF() > font.pointSizeF())
            font = other;
    font.setBold(true);
    const QFontMetrics metrics(font);
    int bar = qMax(frame->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, frame), metrics.height() + 8);
    QMargins margins;
    if (QWindow* window = frame->windowHandle()) {
        margins = window->frameMargins();
        bar = qMax(bar, margins.top());
    }
    return metrics.horizontalAdvance(frame->windowTitle()) + 5 * bar;
}

} // namespace

int TitleBarWidth(QWidget* frame)
{
    const int sub = SubWindowBarWidth(frame);
    return frame->isWindow() ? qMax(sub, WindowManagerBarWidth(frame)) : sub;
}

namespace {

// Turns every label whose text format is left to Qt's guess into a plain-text label before it is shown.
// Qt's own labels (message boxes, tooltips) are labels too. A label set to rich text on purpose is left.
void PlainTextLabel(QObject* watched, QEvent::Type type)
{
    if ((type == QEvent::Polish || type == QEvent::Show) && watched->isWidgetType())
        if (auto* label = qobject_cast<QLabel*>(watched); label && label->textFormat() == Qt::AutoText)
            label->setTextFormat(Qt::PlainText);
}

// Widens a dialog or a sub-window of the main window as it is shown, or as its title changes, until its
// title shows whole, within its screen or its main window.
void WholeTitle(QObject* watched, QEvent::Type type)
{
    if (type != QEvent::Show && type != QEvent::WindowTitleChange)
        return;
    auto* sub = qobject_cast<QMdiSubWindow*>(watched);
    auto* dialog = qobject_cast<QDialog*>(watched);
    QWidget* frame = sub ? static_cast<QWidget*>(sub) : dialog;
    if (!frame || frame->windowTitle().isEmpty() || !frame->isVisible() || (!sub && !dialog->isWindow()) ||
        (frame->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        return;
    int room = frame->maximumWidth();
    if (sub && sub->mdiArea())
        room = qMin(room, sub->mdiArea()->viewport()->width() - sub->x());
    else if (frame->screen())
        room = qMin(room, frame->screen()->availableGeometry().width());
    const int need = qMin(TitleBarWidth(frame), room);
    if (frame->width() < need)
        frame->resize(need, frame->height());
}

// The file dialog's column of dates ("16.12.2026 06:02") as wide as its dates: Qt sizes it for dates
// written the English way, which are shorter.
void WholeFileDates(QObject* watched, QEvent::Type type)
{
    auto* dialog = qobject_cast<QFileDialog*>(watched);
    if (type != QEvent::Show || !dialog)
        return;
    if (auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView")))
        if (details->header()->count() > 3)
            details->header()->setSectionResizeMode(3, QHeaderView::ResizeToContents);
}

// The pictures and kinds of the file dialogs' files, told from their names alone. Qt's own provider tells
// a file's kind from its first bytes when its name does not, and so opens and reads every file the dialog
// or its name completion meets (also on the main thread, for a name typed into the file's field): a file
// whose reading never ends (/proc/kmsg, a file of a hung network share) would stop the program for good.
class NameOnlyIconProvider : public QFileIconProvider {
public:
    using QFileIconProvider::icon;

    QIcon icon(const QFileInfo& info) const override
    {
        if (info.isDir())
            return icon(info.isRoot() ? Drive : Folder);
        const QIcon themed = QIcon::fromTheme(Kind(info).iconName());
        return themed.isNull() ? icon(File) : themed;
    }

    QString type(const QFileInfo& info) const override
    {
        if (info.isDir() || !info.isFile())
            return QFileIconProvider::type(info);
        const QMimeType kind = Kind(info);
        return kind.comment().isEmpty() ? kind.name() : kind.comment();
    }

private:
    static QMimeType Kind(const QFileInfo& info) { return QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension); }
};

void FileDialogReadsNoFile(QObject* watched, QEvent::Type type)
{
    static NameOnlyIconProvider provider;
    auto* dialog = qobject_cast<QFileDialog*>(watched);
    if ((type == QEvent::Polish || type == QEvent::Show) && dialog && dialog->iconProvider() != &provider)
        dialog->setIconProvider(&provider);
}

// The button a dialog was given as its default before the button was put into the dialog (made in a
// button box or a layout of its own) is the one Enter presses: Qt takes such a button for the dialog's
// default only when it is set so inside the dialog, and otherwise, as the dialog is shown, makes the
// first button after the focus its default instead (a "Sygnatura:..." beside a field rather than "OK").
void DefaultButtonOfItsDialog(QObject* watched, QEvent::Type type)
{
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (type != QEvent::Show || !dialog)
        return;
    QPushButton* chosen = nullptr;
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
        if (b->window() != dialog || !b->isDefault())
            continue;
        if (chosen)
            return; // more than one: not a choice to make here
        chosen = b;
    }
    if (!chosen)
        return;
    chosen->setDefault(false);
    chosen->setDefault(true);
}

// Tab goes on from a field of several lines to the next control, as from any other field: a field that
// took Tab as a character held the keyboard for good.
void TabLeavesTextFields(QObject* watched, QEvent::Type type)
{
    if (type != QEvent::Polish)
        return;
    if (auto* plain = qobject_cast<QPlainTextEdit*>(watched))
        plain->setTabChangesFocus(true);
    else if (auto* rich = qobject_cast<QTextEdit*>(watched))
        rich->setTabChangesFocus(true);
}

// Enter on a button that has the keyboard presses it, as Space does, also where the button is none that
// becomes the window's default while it has the keyboard (a wizard's "Następny >").
bool EnterPressesFocusedButton(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    auto* button = qobject_cast<QPushButton*>(watched);
    if (!button || (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || button->autoDefault() || button->isDefault() ||
        !button->hasFocus() || !button->isEnabled() || !button->isVisible())
        return false;
    button->animateClick();
    return true;
}

// Esc that no control of a sub-window of the main window took (a button, a field, the window's own
// frame had the focus) closes that sub-window, as its "Zamknij" does; the window's own checks on closing
// still run. Controls that use Esc themselves (a list closing its search, an editor cancelling) take it
// before it gets here.
bool EscClosesSubWindow(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    auto* sub = qobject_cast<QMdiSubWindow*>(watched);
    if (!sub || key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier || !sub->mdiArea())
        return false;
    QTimer::singleShot(0, sub, &QWidget::close);
    return true;
}

// What every widget of the program gets as it is polished, shown or retitled.
class WidgetSetUp : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        PlainTextLabel(watched, event->type());
        WholeTitle(watched, event->type());
        WholeFileDates(watched, event->type());
        FileDialogReadsNoFile(watched, event->type());
        DefaultButtonOfItsDialog(watched, event->type());
        TabLeavesTextFields(watched, event->type());
        return EscClosesSubWindow(watched, event) || EnterPressesFocusedButton(watched, event);
    }
};

} // namespace

bool LoadToolkitTranslations()
{
    static QTranslator* loaded = nullptr;
    if (loaded)
        return true;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(QLocale::Polish, QLocale::Poland), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    loaded = translator;
    return true;
}

PolishToolkitDates::PolishToolkitDates()
{
    // A session that forces one locale for everything (LC_ALL) is left as it is, as is one already Polish.
    const QByteArray all = qgetenv("LC_ALL");
    m_had = qEnvironmentVariableIsSet("LC_TIME");
    m_time = qgetenv("LC_TIME");
    const QByteArray time = m_time.isEmpty() ? qgetenv("LANG") : m_time;
    if (!all.isEmpty() || time.startsWith("pl"))
        return;
    qputenv("LC_TIME", "pl_PL.UTF-8");
    m_set = true;
}

PolishToolkitDates::~PolishToolkitDates()
{
    if (!m_set)
        return;
    if (m_had)
        qputenv("LC_TIME", m_time);
    else
        qunsetenv("LC_TIME");
    // The C library's locale as the session gives it (the Polish one above may not even be installed).
    std::setlocale(LC_ALL, "");
}

QIcon ProgramIcon()
{
    return VeyResources::ProgramIcon();
}

void Prepare()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    LoadToolkitTranslations();
    QApplication::setWindowIcon(ProgramIcon());
    static WidgetSetUp* setUp = nullptr;
    if (!setUp) {
        setUp = new WidgetSetUp(app);
        app->installEventFilter(setUp);
    }
}

} // namespace ProgramUi
