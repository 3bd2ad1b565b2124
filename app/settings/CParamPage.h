#pragma once
// The base of the settings sheet's pages. A page object exists for the whole opening of the sheet, but
// its controls are made only when the page is first shown (CreateControls, then OnInitDialog), so a page
// that is never shown keeps the values the sheet copied into it. The sheet asks the page in view whether
// it may be left (OnKillActive) before another page is shown and before OK closes the sheet.

#include <QString>
#include <QWidget>

class CParamHost;
class CProgramSettings;
class CSQLConnection;

class CParamPage : public QWidget {
    Q_OBJECT
public:
    CParamPage(CParamHost& host, int dialogId, const QString& caption, QWidget* parent = nullptr);
    ~CParamPage() override;

    int DialogId() const { return m_dialogId; }
    const QString& Caption() const { return m_caption; }
    bool IsCreated() const { return m_created; }

    // Makes the controls and initialises them the first time; later calls do nothing.
    void EnsureCreated();

    // The page is about to be left (another page, or OK): false keeps the sheet on it. Pages that hold
    // value fields read their controls back here.
    virtual bool OnKillActive() { return true; }
    // The page has been shown.
    virtual void OnSetActive() {}

protected:
    virtual void CreateControls() = 0;
    // Gives the page and its controls the application font; pages add their own initialisation.
    virtual void OnInitDialog();

    CProgramSettings& Settings();
    CSQLConnection& MainConnection();

    CParamHost& m_host;

private:
    int m_dialogId;
    QString m_caption;
    bool m_created = false;
};
