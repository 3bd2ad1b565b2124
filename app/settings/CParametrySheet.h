#pragma once
// "Ustawienia programu": the program's settings sheet. The settings command (RunSettingsCommand) builds
// it with its pages, asks to close the document windows, reads the settings again, copies them into the
// pages, shows the sheet, and on OK saves what the pages changed (CProgramSettings::Save, one
// transaction, over what the sheet showed); after OK or Cancel it re-creates the application font and has the circulation controller reload its lists.

#include <QDialog>
#include <QList>
#include <functional>
#include <memory>

class CParamArchiwizacja;
class CParamEkranPage;
class CParamFuncPage;
class CParamHost;
class CParamKsinw;
class CParamOpac;
class CParamOpac2;
class CParamPage;
class CParamRodzajeKs;
class CParamRodzajeUb;
class CParamServerList;
class CParamSposobyNab;
class CParamU1;
class CParamU2;
class CProgramSettings;
class QDialogButtonBox;
class QStackedWidget;
class QTabBar;

class CParametrySheet : public QDialog {
    Q_OBJECT
public:
    // Builds the sheet and its twelve page objects; the pages are added by AddPages.
    explicit CParametrySheet(CParamHost& host, QWidget* parent = nullptr);
    ~CParametrySheet() override;

    // The result of a sheet closed by OK that found settings changed by another workstation: the
    // command opens it again on their values.
    static constexpr int Reopened = 2;

    // The whole settings command. The sheet is shown by exec (the dialog's own exec when empty; tests
    // drive the sheet there). Returns the sheet's result, or -1 when the document windows stayed open.
    static int RunSettingsCommand(CParamHost& host, QWidget* parent = nullptr,
                                  const std::function<int(CParametrySheet&)>& exec = {});

    // Adds the pages in their order; the server list only with the "Z3950" switch.
    void AddPages(bool withServerList);
    // Copies the settings into the pages' value fields, and back (all but the school name).
    void LoadPages(const CProgramSettings& settings);
    void StorePages(CProgramSettings& settings) const;

    int GetPageCount() const { return int(m_pages.size()); }
    CParamPage* GetPage(int index) const { return m_pages.value(index); }
    int GetActiveIndex() const { return m_active; }
    CParamPage* GetActivePage() const { return GetPage(m_active); }
    // Shows another page as a click on its tab does: the page in view may refuse to be left.
    bool SetActivePage(int index);

    // Makes and shows the first page (as showing the sheet does).
    void ShowFirstPage();

    // OK: the page in view must let itself be left; the settings are then saved over what the sheet
    // showed (CProgramSettings::Save). A failed save keeps the sheet open; settings another workstation
    // changed meanwhile close it with Reopened.
    void accept() override;

    CParamEkranPage* m_ekran;
    CParamFuncPage* m_func;
    CParamU1* m_u1;
    CParamU2* m_u2;
    CParamOpac* m_opac;
    CParamOpac2* m_opac2;
    CParamKsinw* m_ksinw;
    CParamRodzajeKs* m_rodzajeKs;
    CParamRodzajeUb* m_rodzajeUb;
    CParamSposobyNab* m_sposobyNab;
    CParamServerList* m_serverList;
    CParamArchiwizacja* m_archiwizacja;

    QTabBar* m_tabs = nullptr;
    QStackedWidget* m_stack = nullptr;
    QDialogButtonBox* m_buttons = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void AddPage(CParamPage* page);
    void OnTabChanged(int index);
    void Activate(int index);
    void WidenForTheTabs();

    CParamHost& m_host;
    QList<CParamPage*> m_pages;
    int m_active = -1;
    bool m_reverting = false;
    std::unique_ptr<CProgramSettings> m_reopenWith; // what the sheet opened again shows
};
