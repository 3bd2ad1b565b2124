#include "ImportWiring.h"

#include "MainFrameServices.h"

#include "app/admin/CIso2709Import.h"
#include "app/startup/CVEY2000App.h"
#include "db/AppContext.h"
#include "import/CImportDlg.h"
#include "import/Import.h"
#include "import/CMarcRecordConverter.h"

#include <QApplication>

namespace {

// The import engine as the ISO 2709 import drives it: records already in Unicode, saved into the bank
// and gathered in the command's statement.
class BankImportEngine : public IBankImportEngine {
public:
    BankImportEngine()
    {
        m_engine.connectBank = [] {
            CVEY2000App* app = CVEY2000App::Instance();
            return app ? app->ConnectBank() : VeyApp().m_bankConnection.Open();
        };
    }
    bool OpenTables() override
    {
        m_engine.createStatement = 1;
        m_engine.codePage = 3;
        m_engine.marc21Records = 1;
        // The command names the refused records in its closing message.
        m_engine.quietRefusals = true;
        return m_engine.OpenTables() != 0;
    }
    void Reset() override { m_engine.Reset(); }
    void SetStatement(int statementId) override { m_engine.statementId = statementId; }
    void SetSourceKind(int kind) override { m_engine.codePage = kind; }
    void SetDocumentType(int type) override { m_engine.documentType = type; }
    void ConvertRecord(const QString& line) override { m_engine.ConvertRecord(line); }
    void BuildRecordText() override { m_engine.BuildRecordText(); }
    bool Zapisz() override { return m_engine.Zapisz() == 1; }
    bool CharactersReplaced() const override { return m_engine.charactersReplaced != 0; }
    bool HeadingTooLong() const override { return !m_engine.lastRefusal.isEmpty(); }
    void SetConnection(CSQLConnection* bank) override
    {
        m_engine.bankConnection = bank;
        m_engine.connectBank = {};
    }
    QString SaveError() const override { return m_engine.lastSaveError; }
    QString RecordText() const override { return Import::JoinRecordLines(m_engine.recordLines); }
    void SetStatementLink(std::function<bool(int, int, QString*)> link) override { m_engine.addToStatement = std::move(link); }

private:
    Import m_engine;
};

} // namespace

void InstallImportServices()
{
    FrameServices().importDescriptions = [] { RunImportDialog(QApplication::activeWindow()); };
    Iso2709ServicesHooks& iso = Iso2709Services();
    iso.makeEngine = [] { return std::unique_ptr<IBankImportEngine>(new BankImportEngine); };
    // The same converter as the Z39.50 records', so that a record gives the same description either way.
    iso.convert = [](const QString& record) {
        CMarcRecordConverter converter;
        converter.Convert(record);
        return converter.RecordLines();
    };
}
