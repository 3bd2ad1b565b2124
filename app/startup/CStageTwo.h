#pragma once
// Stage two of the start-up and what it leaves for the run: the main window, the document templates of
// the windows of daily work, the application's own commands (the About box, withdrawals, barcodes,
// statistics, export), the threads that the exit must end, and the once-only database rebuild. Kept by
// the application object (CVEY2000App::m_stageTwo) as its child.

#include "app/frame/CMainFrame.h"
#include "app/frame/DocTemplateTable.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class CVEY2000App;
class QDialog;
class QThread;
class QWidget;

// The program's version text, "16.00.0008".
QString ProgramVersionText();

class CStageTwo : public QObject {
    Q_OBJECT
public:
    explicit CStageTwo(CVEY2000App* app);
    ~CStageTwo() override;

    // The stage of the application; null before stage two began.
    static CStageTwo* Of(const CVEY2000App* app);
    // The stage of the application, made when missing.
    static CStageTwo& Make(CVEY2000App& app);

    bool InitInstance();
    int ExitInstance();

    CMainFrame* Frame() const { return m_frame.data(); }
    // The template of a kind; null before the templates were made or after the exit deleted them.
    CDocTemplate* Template(DocKind kind) const;
    int TemplateCount() const { return int(m_templates.size()); }

    // The application's own command map; false for a command it does not know.
    bool OnAppCommand(int command);

    // A thread of the run (the card reader) that the exit ends: asked to stop, its event loop quit,
    // and waited for. The notice threads are ended by their own stop.
    void AdoptThread(QThread* thread);
    QList<QThread*> Threads() const;

    // The time that decides whether the notice threads start (tests set their own).
    std::function<QDateTime()> m_clock;
    // The survey invitation at the end of stage two (tests replace it).
    std::function<void(QWidget* parent)> m_surveyInvitation;

    // The database rebuild dialog, with the four parts to rebuild; set where the dialog is built. True
    // when the rebuild ran to its end and was committed.
    std::function<bool(bool subjectHeadings, bool personalHeadings, bool descriptions, bool copyNumbering)> m_runRebuild;
    bool m_rebuildDone = false;

    // Runs a modal dialog of the application's commands (tests answer it here).
    std::function<int(QDialog&)> m_runDialog;
    int RunDialog(QDialog& dialog);

private:
    CVEY2000App* m_app;
    QPointer<CMainFrame> m_frame;
    std::vector<std::unique_ptr<CDocTemplate>> m_templates;
    QList<QPointer<QThread>> m_threads;
};
