#pragma once
// The program's main window: an MDI frame in which every window of daily work opens as a child, with
// the main menu, the text toolbar, the link toolbar and the status bar. Its command map (OnCommand)
// opens the windows through the application's document templates, runs dialogs, or calls the
// subsystems' services (MainFrameServices.h); the application's own commands go to the application.

#include "DocTemplateTable.h"
#include "MainCommandMap.h"

#include "circulation/CCardUidLookup.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <memory>

class CUDS;
class CVEY2000App;
class CVEYPrinter;
class CVEYStatusBar;
class CVEYToolBar;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTimer;
class QToolBar;
struct VeyToolButton;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(CVEY2000App& app);
    ~CMainFrame() override;

    // Builds the window: splash, caption, toolbars, status bar, menus adjusted to the run. False when a
    // bar could not be made.
    bool Create();

    // The frame's client area less the text toolbar and the status bar where they show, as
    // (0, 0, width, height). Windows of other subsystems size themselves to it.
    Q_INVOKABLE QRect GetWorkAreaRect() const;

    // Runs a command of the main window, as its menu entry, key or button does.
    void OnCommand(int command);
    // Re-evaluates which commands are enabled (done before a menu opens and regularly for the bars).
    void UpdateCommandStates();

    QMdiArea* MdiArea() const { return m_mdi; }
    QAction* Action(int command) const { return m_actions.value(command); }
    CVEYToolBar* TextToolBar() const { return m_textToolBar; }
    QToolBar* LinkToolBar() const { return m_linkToolBar; }
    // The title the frame shows when no window of daily work is active.
    QString BaseTitle() const { return m_baseTitle; }
    // The circumstances the frame was built for.
    const MainFrameConditions& Conditions() const { return m_conditions; }

    // ---- the lending desk ----
    // The circulation controller, made when the frame is shown over an open database (GetUDS finds it).
    CUDS* Circulation() const { return m_uds.get(); }
    void SetCirculation(std::unique_ptr<CUDS> uds);

    // ---- printing ----
    // The frame's own printout (the acquisitions printout): printed by the next print command.
    CVEYPrinter& OwnPrinter() { return *m_ownPrinter; }
    void SetOwnPrintout(bool pending) { m_ownPrintout = pending ? 1 : 0; }
    bool OwnPrintoutPending() const { return m_ownPrintout == 1; }
    // A window showing a printout of its own registers its printer here and clears it when it goes.
    void SetForeignPrinter(CVEYPrinter* printer) { m_foreignPrinter = printer; }
    CVEYPrinter* ForeignPrinter() const { return m_foreignPrinter; }
    void OnFilePrint();
    // Prints the printout a print preview showed; false when no window of the program holds its printer.
    bool PrintShown(CVEYPrinter& shown);

    // ---- opening windows of daily work ----
    // Opens the kind's window when none is open, else activates the last child from the active one
    // onwards whose caption begins with the name. Returns the child opened or activated.
    QMdiSubWindow* OpenOrActivate(DocKind kind, const QString& name, const QString& documentName = QString());
    // Opens the kind's window only when none is open.
    QMdiSubWindow* OpenOnce(DocKind kind, const QString& name, const QString& documentName = QString());
    // Sets the caption and opens a new window of the kind (whatever is open already).
    QMdiSubWindow* OpenNew(DocKind kind, const QString& caption, const QString& documentName = QString());
    // "Katalogi.cfg" when that file exists in the current folder, else empty.
    static QString CatalogueConfigName();

    // The system's text of an error number in a box captioned "GetLastError"; 0 shows nothing and
    // gives 1, otherwise 0.
    static int ShowLastErrorBox(int code);

    // The ordering module's handle while its list of orders is open (set by its command).
    void* m_orderingModule = nullptr;

public slots:
    // The copies page of the description editor asks for the catalogue in the mode of moving copies.
    void MoveCopies();
    // The ordering module asks to be released after its window closed.
    void ReleaseOrderingModule(quintptr module);
    // A card message of the card-reader thread: relayed to every window that listens.
    void RelayCardMessage(int message, quintptr wParam, qintptr lParam, const CardRead& card);

signals:
    // A card message for the windows of the program (the lending desk and the reader dialog act on
    // it); emitted on the main thread, synchronously, in the order the messages came.
    void CardMessage(int message, quintptr wParam, qintptr lParam, const CardRead& card);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void PrintOwnPrintout();
    void PrintForeignPrintout();
    void CreateActions();
    void CreateMenus();
    bool CreateTextToolBar();
    bool CreateLinkToolBar();
    bool CreateStatusBar();
    QMenu* MenuFor(const QStringList& path, bool create);
    QAction* MakeAction(int command, const QString& text, const QString& key, const QString& prompt,
                        const QString& tooltip);
    void RemoveAction(int command);
    void UpdateFrameTitle();
    QMdiSubWindow* ActivateByCaption(const QString& prefix);

    // Handlers with logic of their own.
    void OnNewDescription();
    void OnNewDescriptionOfType(int majorType, int variant);
    void OnStocktakingStart();
    void OnStocktakingEnd();
    void OnStocktakingReopen();
    void OnUserManage();
    void OnUserPassword();
    void OnUserAdministrator();
    void OnSettings();

    // The administration and maintenance commands (CMainFrameAdmin.cpp).
    void OnRestoreDatabase();
    void OnAdminRebuild();
    void OnAdminCheck();
    void OnAdminServerName();
    void OnPelikOrders();
    void OnBankCardsHide();
    void OnBankCardsDelete();
    void OnAcquisitionsPrint();
    void OnImportIso2709();
    void OnManual();
    void OnStocktakingHelp();
    void OnHomePage();
    void OnLinkBanner();

    CVEY2000App& m_app;
    MainFrameConditions m_conditions;
    QString m_baseTitle;
    QMdiArea* m_mdi = nullptr;
    QHash<int, QAction*> m_actions;
    QHash<QString, QMenu*> m_menus; // by path joined with '\n'
    QList<VeyToolButton>* m_toolButtons = nullptr;
    CVEYToolBar* m_textToolBar = nullptr;
    QToolBar* m_linkToolBar = nullptr;
    CVEYStatusBar* m_statusBar = nullptr;
    QList<QLabel*> m_panes;
    QMenu* m_popupNewDescription = nullptr;
    QMenu* m_popupCatalogue = nullptr;
    QMenu* m_popupStatements = nullptr;
    QFont m_toolbarFont;
    std::unique_ptr<CVEYPrinter> m_ownPrinter;
    int m_ownPrintout = 0;
    CVEYPrinter* m_foreignPrinter = nullptr;
    QTimer* m_updateTimer = nullptr;
    std::unique_ptr<CUDS> m_uds;
};
