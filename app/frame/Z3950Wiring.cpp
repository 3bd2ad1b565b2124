/*
 * Links the Z39.50 search to the shell. One dialog routine serves both the new-description command
 * and the results window. For a new description the accepted search travels as a QVariant to the
 * results window, which unpacks and applies it. A record chosen there goes through the import
 * engine into the description editor.
 */
#include "Z3950Wiring.h"

#include "MainFrameServices.h"

#include "app/startup/CVEY2000App.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "editor/CDescriptionEditorDlg.h"
#include "import/CZ3950SearchDlg.h"
#include "import/CZ39ResultForm.h"
#include "import/Import.h"

#include <QApplication>

namespace {

// Missing settings count as switched off.
bool Z3950Switch()
{
    const CProgramSettings* s = VeyApp().m_settings;
    return s && s->m_bZ3950 != 0;
}

// The two flags are opposites: a call from the results window sets fromResults and clears
// newDescription. On cancel the caller's search is left untouched, so the results window keeps the
// one it had.
bool RunQueryDialog(QWidget* parent, bool fromResults, bool listEmpty, Z3950Search& search)
{
    CZ3950SearchDlg dlg(&VeyApp().m_mainConnection, Z3950Switch(), parent);
    dlg.fromResults = fromResults;
    dlg.resultsEmpty = listEmpty;
    dlg.newDescription = !fromResults;
    if (dlg.exec() != QDialog::Accepted)
        return false;
    search = dlg.search();
    return true;
}

// One record into the description editor: the import engine builds the record text of its lines and the
// editor starts from the engine's lines; nothing is saved by this step.
void TakeIntoEditor(const QStringList& recordLines, int)
{
    Import engine;
    engine.codePage = 3;
    engine.marc21Records = 1;
    engine.Reset();
    for (const QString& line : recordLines)
        engine.ConvertRecord(line);
    // Comes after the last line has been converted, because the editor takes the engine's
    // recordLines and documentType below.
    engine.BuildRecordText();
    CDescriptionEditorDlg editor(QApplication::activeWindow());
    editor.m_opis.lines = engine.recordLines;
    // The two-digit type is split into its tens and units: 21 is passed as 2 and 1.
    editor.CreateFromImport(engine.documentType / 10, engine.documentType % 10);
}

} // namespace

void InstallZ3950(int resultsKind, const std::function<void(int kind, CDocTemplate::ViewFactory factory)>& setFactory)
{
    MainFrameServices& s = FrameServices();
    s.searchZ3950ForNew = [](QString& title, QVariant& search) {
        Z3950Search result;
        // There is no results window yet, so the list is reported as empty.
        if (!RunQueryDialog(QApplication::activeWindow(), false, true, result))
            return false;
        title = result.serverName;
        search = QVariant::fromValue(result);
        return true;
    };
    s.applyZ3950Search = [](QWidget* view, const QVariant& search) {
        // A null view or one of another class is ignored.
        if (auto* form = qobject_cast<CZ39ResultForm*>(view))
            form->ApplySearch(search.value<Z3950Search>());
    };
    setFactory(resultsKind, [](const QString&) -> QWidget* {
        auto* form = new CZ39ResultForm();
        form->takeIntoEditor = TakeIntoEditor;
        // The hooks are set before the form is handed to the template. The bank is connected
        // through the application object when there is one, otherwise opened directly.
        form->connectBank = [] {
            CVEY2000App* app = CVEY2000App::Instance();
            return app ? app->ConnectBank() : VeyApp().m_bankConnection.Open();
        };
        form->runQueryDialog = [](QWidget* parent, bool listEmpty, Z3950Search& search) {
            return RunQueryDialog(parent, true, listEmpty, search);
        };
        return form;
    });
}
