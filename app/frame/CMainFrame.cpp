#include "CMainFrame.h"

#include "db/AppContext.h"
#include "ui/CSplashWnd.h"
#include "circulation/CUDS.h"
#include "app/startup/CStageTwo.h"
#include "app/startup/CVEY2000App.h"
#include "ui/CVEYPrintPrev.h"
#include "ui/CVEYPrinter.h"
#include "ui/CVEYStatusBar.h"
#include "ui/CVEYToolBar.h"
#include "ui/UiHelpers.h"
#include "MainFrameServices.h"
#include "db/VeyMessageBox.h"

#include <QCloseEvent>
#include <QShowEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTimer>
#include <QToolButton>

#include <cstring>
#include <dlfcn.h>

namespace {

// The text toolbar: image, command and text of each button; 0 is a separator.
const QList<VeyToolButton>& TextToolBarTable()
{
    static const QList<VeyToolButton> table = [] {
        auto button = [](int image, int command, const char* text) {
            VeyToolButton b;
            b.bitmap = image;
            b.command = command;
            b.state = 0x04; // enabled
            b.style = 0;
            b.text = QString::fromUtf8(text);
            return b;
        };
        auto separator = [] {
            VeyToolButton b;
            b.style = 1;
            return b;
        };
        return QList<VeyToolButton>{
            button(0, CMD_READERS_LIST, "Czytelnicy"), separator(),
            button(1, CMD_CATALOGUE, "Katalogi"),      button(2, CMD_FREE_SEARCH, "Wyszukiwanie"),
            button(3, CMD_STATEMENTS, "Zestawienia"),  separator(),
            button(4, CMD_NEW_DESCRIPTION, "Nowy opis"), button(5, CMD_INVENTORY_BOOKS, "Ks. inwent."),
            separator(),
            button(6, CMD_BACKUP, "Archiwizacja"),     separator(),
            button(7, CMD_MANUAL, "Podręcznik"),
        };
    }();
    return table;
}

// Cell `index` of a strip of 48 x 48 pictures (bitmap 259 normal, 260 disabled, 261 hot): the shipped
// picture when there is one, otherwise a plain drawn one. Light grey (192, 192, 192) becomes the
// button face, as the strips are drawn on it.
QPixmap ToolbarCell(int bitmap, int index, const QSize& cell)
{
    const QString path = QStringLiteral(":/vey/%1.png").arg(bitmap);
    if (QFile::exists(path)) {
        QImage strip(path);
        QImage image = strip.copy(QRect(QPoint(index * cell.width(), 0), cell)).convertToFormat(QImage::Format_ARGB32);
        const QRgb face = QPalette().color(QPalette::Button).rgb();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) == 0xC0C0C0)
                    image.setPixel(x, y, face);
        return QPixmap::fromImage(image);
    }
    static const char* const glyphs[] = {"Cz", "K", "W", "Z", "N", "Ks", "A", "?"};
    static const QRgb colours[] = {0x3060C0, 0x30A040, 0x208080, 0x806020, 0xC06030, 0x8030A0, 0xA03050, 0x607080};
    QPixmap pm(cell);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QColor colour(bitmap == 260 ? 0x909090 : colours[index % 8]);
    if (bitmap == 261)
        colour = colour.lighter(130);
    p.setBrush(colour);
    p.setPen(colour.darker());
    p.drawRoundedRect(QRectF(2.5, 2.5, cell.width() - 5, cell.height() - 5), 8, 8);
    p.setPen(Qt::white);
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(cell.height() / 2 - 2);
    f.setBold(true);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, QString::fromLatin1(glyphs[index % 8]));
    return pm;
}

QIcon ToolbarIcon(int index)
{
    const QSize cell(48, 48);
    QIcon icon;
    icon.addPixmap(ToolbarCell(259, index, cell), QIcon::Normal);
    icon.addPixmap(ToolbarCell(260, index, cell), QIcon::Disabled);
    icon.addPixmap(ToolbarCell(261, index, cell), QIcon::Active);
    return icon;
}

QIcon LinkToolbarIcon()
{
    const QString path = QStringLiteral(":/vey/521.png");
    if (QFile::exists(path))
        return QIcon(path);
    QPixmap pm(144, 48);
    pm.fill(QColor(0x1E, 0x5A, 0x96));
    QPainter p(&pm);
    p.setPen(Qt::white);
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(22);
    f.setBold(true);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("VEY DUV+"));
    return QIcon(pm);
}

} // namespace

CMainFrame::CMainFrame(CVEY2000App& app)
    : QMainWindow(nullptr)
    , m_app(app)
    , m_ownPrinter(std::make_unique<CVEYPrinter>())
{
    setObjectName(QStringLiteral("CMainFrame"));
    // The toolbar font: Arial of 13 pixels, normal weight.
    m_toolbarFont = QFont(QStringLiteral("Arial"));
    m_toolbarFont.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    m_toolbarFont.setStyleHint(QFont::SansSerif);
    m_toolbarFont.setPixelSize(13);
    m_toolbarFont.setWeight(QFont::Normal);
}

CMainFrame::~CMainFrame()
{
    SetCirculation(nullptr);
    CVEYPrintPrev::SetPrintCommand(nullptr);
    if (m_orderingModule)
        dlclose(m_orderingModule);
}

void CMainFrame::SetCirculation(std::unique_ptr<CUDS> uds)
{
    if (m_uds && GetUDS() == m_uds.get())
        SetUDS(nullptr);
    m_uds = std::move(uds);
    if (m_uds)
        SetUDS(m_uds.get());
}

bool CMainFrame::Create()
{
    // 1. the splash, owned by the frame
    CSplashWnd::ShowSplash(this);

    // 2. the frame and its MDI area
    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("MdiArea"));
    m_mdi->setViewMode(QMdiArea::SubWindowView);
    setCentralWidget(m_mdi);
    connect(m_mdi, &QMdiArea::subWindowActivated, this, [this] { UpdateFrameTitle(); });

    // 3. caption
    m_conditions = MainFrameConditions::FromApplication(m_app);
    m_baseTitle = MainCommandRules::Caption(m_conditions, ProgramVersionText());
    setWindowTitle(m_baseTitle);

    CreateActions();
    CreateMenus();

    // 4-10, 12-14, 16: the toolbars
    if (!CreateTextToolBar() || !CreateLinkToolBar())
        return false;
    // 11. the status bar
    if (!CreateStatusBar())
        return false;

    // The print command of the preview window prints the printout it showed through the frame.
    CVEYPrintPrev::SetPrintCommand([this](CVEYPrinter& shown) { return PrintShown(shown); });

    m_updateTimer = new QTimer(this);
    m_updateTimer->setInterval(400);
    connect(m_updateTimer, &QTimer::timeout, this, &CMainFrame::UpdateCommandStates);
    m_updateTimer->start();
    UpdateCommandStates();
    return true;
}

QAction* CMainFrame::MakeAction(int command, const QString& text, const QString& key, const QString& prompt,
                                const QString& tooltip)
{
    auto* a = new QAction(text, this);
    a->setObjectName(QStringLiteral("cmd_%1").arg(command));
    a->setData(command);
    if (!key.isEmpty()) {
        a->setShortcut(QKeySequence(key, QKeySequence::PortableText));
        a->setShortcutContext(Qt::WindowShortcut);
    }
    a->setStatusTip(prompt);
    if (!tooltip.isEmpty())
        a->setToolTip(tooltip);
    connect(a, &QAction::triggered, this, [this, command] { OnCommand(command); });
    // Keys work whether or not the command is in a menu or on a bar.
    addAction(a);
    m_actions.insert(command, a);
    return a;
}

void CMainFrame::CreateActions()
{
    for (const MainMenuEntry& e : MainMenuEntries()) {
        if (e.command == 0 || !MainCommandRules::IsOffered(e.command, m_conditions))
            continue;
        MakeAction(e.command, MainCommandRules::MenuText(e.command, m_conditions, e.path.last()), e.key, e.prompt,
                   e.tooltip);
    }
    for (const MainMenuEntry& e : ExtraCommands())
        MakeAction(e.command, e.path.last(), e.key, e.prompt, e.tooltip);
    for (const QList<MainMenuEntry>* popup : {&CataloguePopupMenu(), &StatementsPopupMenu()})
        for (const MainMenuEntry& e : *popup)
            MakeAction(e.command, e.path.last(), e.key, e.prompt, e.tooltip);
    for (const NewDescriptionEntry& e : NewDescriptionMenu()) {
        auto* a = new QAction(e.path.last(), this);
        a->setObjectName(QStringLiteral("cmd_%1").arg(e.command));
        a->setData(e.command);
        const int major = e.majorType, variant = e.variant;
        connect(a, &QAction::triggered, this, [this, major, variant] { OnNewDescriptionOfType(major, variant); });
        m_actions.insert(e.command, a);
    }
}

QMenu* CMainFrame::MenuFor(const QStringList& path, bool create)
{
    QMenu* menu = nullptr;
    QString key;
    for (const QString& level : path) {
        key += level + QLatin1Char('\n');
        if (QMenu* known = m_menus.value(key)) {
            menu = known;
            continue;
        }
        if (!create)
            return nullptr;
        QMenu* made = menu ? menu->addMenu(level) : menuBar()->addMenu(level);
        made->setObjectName(level);
        connect(made, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);
        m_menus.insert(key, made);
        menu = made;
    }
    return menu;
}

void CMainFrame::CreateMenus()
{
    const QString administration = QStringLiteral("A&dministracja");
    for (const MainMenuEntry& e : MainMenuEntries()) {
        const QStringList menuPath = e.path.mid(0, e.path.size() - 1);
        // 15. the administration submenu only with "ADMIN" on the server machine
        if (menuPath.contains(administration) && !MainCommandRules::AdministrationOffered(m_conditions))
            continue;
        QMenu* menu = MenuFor(menuPath, true);
        if (e.command == 0) {
            menu->addSeparator();
            continue;
        }
        // 17-19. entries the run does not offer
        if (QAction* a = m_actions.value(e.command))
            menu->addAction(a);
    }

    // Popup menus of the drop-down buttons.
    m_popupNewDescription = new QMenu(this);
    m_popupNewDescription->setObjectName(QStringLiteral("menu277"));
    QHash<QString, QMenu*> kinds;
    for (const NewDescriptionEntry& e : NewDescriptionMenu()) {
        QMenu* target = m_popupNewDescription;
        if (e.path.size() > 1) {
            target = kinds.value(e.path.first());
            if (!target) {
                target = m_popupNewDescription->addMenu(e.path.first());
                kinds.insert(e.path.first(), target);
            }
        }
        target->addAction(m_actions.value(e.command));
    }
    m_popupCatalogue = new QMenu(this);
    m_popupCatalogue->setObjectName(QStringLiteral("menu337"));
    for (const MainMenuEntry& e : CataloguePopupMenu())
        m_popupCatalogue->addAction(m_actions.value(e.command));
    m_popupStatements = new QMenu(this);
    m_popupStatements->setObjectName(QStringLiteral("menu338"));
    for (const MainMenuEntry& e : StatementsPopupMenu())
        m_popupStatements->addAction(m_actions.value(e.command));
}

bool CMainFrame::CreateTextToolBar()
{
    m_textToolBar = new CVEYToolBar(this);
    m_textToolBar->SetButtonCount(12);
    m_textToolBar->setFont(m_toolbarFont);
    m_textToolBar->setIconSize(QSize(48, 48));
    m_textToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_textToolBar->setMovable(true);
    m_textToolBar->setAllowedAreas(Qt::AllToolBarAreas);
    m_textToolBar->setWindowTitle(QStringLiteral("Narzędzia"));

    // The buttons use the commands' actions; the drop-down buttons get their own, with the popup menu.
    QHash<int, QAction*> buttons;
    const QHash<int, QMenu*> dropDowns{{CMD_CATALOGUE, m_popupCatalogue},
                                      {CMD_STATEMENTS, m_popupStatements},
                                      {CMD_NEW_DESCRIPTION, m_popupNewDescription}};
    for (const VeyToolButton& b : TextToolBarTable()) {
        if (b.IsSeparator())
            continue;
        QAction* command = m_actions.value(b.command);
        if (!command)
            continue;
        QAction* button = command;
        if (QMenu* menu = dropDowns.value(b.command)) {
            button = new QAction(this);
            button->setObjectName(QStringLiteral("button_%1").arg(b.command));
            button->setData(b.command);
            button->setStatusTip(command->statusTip());
            button->setMenu(menu);
            const int id = b.command;
            connect(button, &QAction::triggered, this, [this, id] { OnCommand(id); });
        }
        button->setIcon(ToolbarIcon(b.bitmap));
        button->setIconText(b.text);
        const MainMenuEntry* entry = FindMainMenuEntry(b.command);
        button->setToolTip(entry && !entry->tooltip.isEmpty() ? entry->tooltip : b.text);
        buttons.insert(b.command, button);
    }
    if (!m_textToolBar->Create(this, &TextToolBarTable(), QString(), QString(),
                               [buttons](int command) { return buttons.value(command); }))
        return false;

    // 14. on a client the archiving button and the separator after it are not shown
    if (!MainCommandRules::IsOnToolbar(CMD_BACKUP, m_conditions)) {
        QList<int> layout = m_textToolBar->Layout();
        const int at = int(layout.indexOf(CMD_BACKUP));
        if (at >= 0) {
            layout.removeAt(at);
            if (at < layout.size() && layout.at(at) == 0)
                layout.removeAt(at);
            m_textToolBar->SetLayout(layout);
        }
    }
    // 12. the drop-down buttons open their menus from the arrow
    for (int command : {CMD_CATALOGUE, CMD_STATEMENTS, CMD_NEW_DESCRIPTION})
        if (auto* tb = qobject_cast<QToolButton*>(m_textToolBar->widgetForAction(buttons.value(command))))
            tb->setPopupMode(QToolButton::MenuButtonPopup);
    return true;
}

bool CMainFrame::CreateLinkToolBar()
{
    m_linkToolBar = new QToolBar(QStringLiteral("Vey Duv+"), this);
    m_linkToolBar->setObjectName(QStringLiteral("toolbar_link"));
    m_linkToolBar->setFont(m_toolbarFont);
    m_linkToolBar->setMovable(false);
    m_linkToolBar->setAllowedAreas(Qt::AllToolBarAreas);
    m_linkToolBar->setIconSize(QSize(144, 48));
    m_linkToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    QAction* link = m_actions.value(CMD_LINK_BANNER);
    if (!link)
        return false;
    link->setIcon(LinkToolbarIcon());
    link->setIconText(QStringLiteral("Przejdź do VEY DUV+"));
    m_linkToolBar->addAction(link);
    if (QWidget* button = m_linkToolBar->widgetForAction(link))
        button->setMinimumHeight(69);
    // On the same row, right of the text toolbar.
    addToolBar(Qt::TopToolBarArea, m_linkToolBar);
    return true;
}

bool CMainFrame::CreateStatusBar()
{
    m_statusBar = new CVEYStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("statusbar_0xE801"));
    setStatusBar(m_statusBar);
    // The message pane is the bar itself; then "SQL" (always empty and disabled) and the lock keys.
    for (const char* name : {"SQL", "CAP", "NUM", "SCRL"}) {
        auto* pane = new QLabel(m_statusBar);
        pane->setObjectName(QStringLiteral("pane_") + QLatin1String(name));
        pane->setFrameShape(QFrame::Panel);
        pane->setFrameShadow(QFrame::Sunken);
        pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(QLatin1String(name)) + 8);
        pane->setEnabled(false);
        m_statusBar->addPermanentWidget(pane);
        m_panes.append(pane);
    }
    return true;
}

void CMainFrame::UpdateCommandStates()
{
    // What the window offers was decided when it was built; enabling follows the run.
    MainFrameConditions now = m_conditions;
    now.serverMachine = m_app.m_settings.m_bServerMachine != 0;
    now.stocktakingOpen = m_app.m_settings.m_bStocktakingOpen != 0;
    now.stocktakingCount = m_app.m_settings.m_nStocktakingCount;
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it)
        it.value()->setEnabled(MainCommandRules::IsEnabled(it.key(), now));
    if (m_textToolBar)
        for (QAction* a : m_textToolBar->actions())
            if (a->menu() && m_actions.contains(a->data().toInt()))
                a->setEnabled(m_actions.value(a->data().toInt())->isEnabled());
}

QRect CMainFrame::GetWorkAreaRect() const
{
    int height = this->height();
    if (QWidget* menu = menuWidget(); menu && menu->isVisible())
        height -= menu->height();
    if (m_textToolBar && m_textToolBar->isVisible())
        height -= m_textToolBar->height();
    if (m_statusBar && m_statusBar->isVisible())
        height -= m_statusBar->height();
    return QRect(0, 0, width(), qMax(0, height));
}

void CMainFrame::UpdateFrameTitle()
{
    // The sub-window the work goes on in, also while another window of the program (a print preview, a
    // dialog) has the keyboard: the MDI area has no active sub-window then, but keeps its current one.
    QMdiSubWindow* active = m_mdi ? m_mdi->currentSubWindow() : nullptr;
    // A window that fills the main window has its title added by the MDI area itself, in brackets: the
    // title follows the window's state, and its title as the window changes it (the next card of a list).
    if (active && !active->property("veyTitleFollowsState").toBool()) {
        active->setProperty("veyTitleFollowsState", true);
        connect(active, &QMdiSubWindow::windowStateChanged, this, [this, active](Qt::WindowStates, Qt::WindowStates now) {
            // The current window put down: the work goes on in the window on screen that was current
            // before it, as the title says.
            if ((now & Qt::WindowMinimized) && m_mdi->currentSubWindow() == active) {
                QList<QMdiSubWindow*> order = m_mdi->subWindowList(QMdiArea::ActivationHistoryOrder);
                std::reverse(order.begin(), order.end());
                for (QMdiSubWindow* other : order)
                    if (other != active && other->isVisible() && !other->isMinimized()) {
                        m_mdi->setActiveSubWindow(other);
                        break;
                    }
            }
            UpdateFrameTitle();
        });
        connect(active, &QWidget::windowTitleChanged, this, [this] { UpdateFrameTitle(); });
    }
    // A window put down (minimized) is not named: none is on screen.
    if (active && !active->windowTitle().isEmpty() && !active->isMaximized() && !active->isMinimized())
        setWindowTitle(m_baseTitle + QStringLiteral(" - ") + active->windowTitle());
    else
        setWindowTitle(m_baseTitle);
}

QString CMainFrame::CatalogueConfigName()
{
    const QString name = QStringLiteral("Katalogi.cfg");
    return QFileInfo::exists(QDir::current().filePath(name)) ? name : QString();
}

QMdiSubWindow* CMainFrame::ActivateByCaption(const QString& prefix)
{
    // From the active child onwards through the others; the last match wins.
    QList<QMdiSubWindow*> children = m_mdi->subWindowList(QMdiArea::StackingOrder);
    std::reverse(children.begin(), children.end());
    QMdiSubWindow* found = nullptr;
    for (QMdiSubWindow* child : children)
        if (child->windowTitle().startsWith(prefix))
            found = child;
    if (found)
        BringUpWindow(found);
    return found;
}

QMdiSubWindow* CMainFrame::OpenNew(DocKind kind, const QString& caption, const QString& documentName)
{
    CStageTwo* stage = CStageTwo::Of(&m_app);
    CDocTemplate* t = stage ? stage->Template(kind) : nullptr;
    if (!t || !t->CanOpen())
        return nullptr;
    setWindowTitle(caption);
    QMdiSubWindow* child = t->OpenDocumentFile(m_mdi, documentName, caption);
    UpdateFrameTitle();
    return child;
}

QMdiSubWindow* CMainFrame::OpenOrActivate(DocKind kind, const QString& name, const QString& documentName)
{
    CStageTwo* stage = CStageTwo::Of(&m_app);
    CDocTemplate* t = stage ? stage->Template(kind) : nullptr;
    if (!t)
        return nullptr;
    if (!t->HasOpenDocuments())
        return OpenNew(kind, name, documentName);
    return ActivateByCaption(name);
}

QMdiSubWindow* CMainFrame::OpenOnce(DocKind kind, const QString& name, const QString& documentName)
{
    CStageTwo* stage = CStageTwo::Of(&m_app);
    CDocTemplate* t = stage ? stage->Template(kind) : nullptr;
    if (!t || t->HasOpenDocuments())
        return nullptr;
    return OpenNew(kind, name, documentName);
}

void CMainFrame::MoveCopies()
{
    const QString moving = QStringLiteral("Katalog - przeniesienie zasobów");
    CStageTwo* stage = CStageTwo::Of(&m_app);
    CDocTemplate* t = stage ? stage->Template(DOC_CATALOGUE) : nullptr;
    if (!t)
        return;
    if (t->HasOpenDocuments() && ActivateByCaption(moving))
        return;
    if (t->CanOpen()) {
        t->OpenDocumentFile(m_mdi, QStringLiteral("1"), moving);
        UpdateFrameTitle();
    }
}

void CMainFrame::ReleaseOrderingModule(quintptr module)
{
    if (m_orderingModule && module == reinterpret_cast<quintptr>(m_orderingModule)) {
        dlclose(m_orderingModule);
        m_orderingModule = nullptr;
    }
}

void CMainFrame::RelayCardMessage(int message, quintptr wParam, qintptr lParam, const CardRead& card)
{
    emit CardMessage(message, wParam, lParam, card);
}

void CMainFrame::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    UpdateFrameTitle();
    // Hidden while a print preview was open, a sub-window that fills the main window gave it back its
    // title without its name (the MDI area does so as the sub-window hides with it); the MDI area names
    // it again only as the sub-window is activated anew, which a window manager that gives the keyboard
    // straight back to the same window never makes happen.
    QMdiSubWindow* current = m_mdi ? m_mdi->currentSubWindow() : nullptr;
    if (current && current->isMaximized() && !current->windowTitle().isEmpty()) {
        const QString named = m_baseTitle + QStringLiteral(" - [") + current->windowTitle() + QLatin1Char(']');
        if (windowTitle() != named)
            setWindowTitle(named);
    }
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (VeyMessageBox(QStringLiteral("Czy zakończyć działanie programu?"), Vey::MB_YESNO | Vey::MB_ICONQUESTION) !=
        Vey::IDYES) {
        event->ignore();
        return;
    }
    if (CSplashWnd* splash = CSplashWnd::Instance())
        splash->HideSplashScreen();
    event->accept();
    // The run ends with the main window, whatever other windows are still open.
    QCoreApplication::quit();
}

void CMainFrame::OnFilePrint()
{
    if (m_ownPrintout == 1) {
        PrintOwnPrintout();
        return;
    }
    if (m_foreignPrinter) {
        PrintForeignPrintout();
        return;
    }
    if (FrameServices().printDocument)
        FrameServices().printDocument();
}

void CMainFrame::PrintOwnPrintout()
{
    if (m_ownPrinter->PrintDoc())
        m_ownPrinter->Reset();
    else
        VeyMessageBox(QStringLiteral("Podczas wydruku wystąpił błąd"), Vey::MB_OK | Vey::MB_ICONERROR);
    m_ownPrintout = 0;
}

void CMainFrame::PrintForeignPrintout()
{
    if (!m_foreignPrinter->PrintDoc())
        VeyMessageBox(QStringLiteral("Podczas wydruku wystąpił błąd"), Vey::MB_OK | Vey::MB_ICONERROR);
}

// The printout a preview showed, printed by whoever laid it out: the frame's own, an open report dialog's,
// or a subsystem's window that holds that printer.
bool CMainFrame::PrintShown(CVEYPrinter& shown)
{
    if (&shown == m_ownPrinter.get() && m_ownPrintout == 1) {
        PrintOwnPrintout();
        return true;
    }
    if (&shown == m_foreignPrinter) {
        PrintForeignPrintout();
        return true;
    }
    return FrameServices().printShown && FrameServices().printShown(shown);
}

int CMainFrame::ShowLastErrorBox(int code)
{
    if (code == 0)
        return 1;
    VeyMessageBox(QString::fromLocal8Bit(std::strerror(code)), Vey::MB_OK | Vey::MB_ICONINFORMATION,
                  QStringLiteral("GetLastError"));
    return 0;
}
