#pragma once
// Dialog 335 "Dozuvazu Duzizore": the migration assistant's message page in an HTML view without a script
// engine, with "Zamknij" and "Nie, dziękuję". Links open in the desktop's browser (http and https only).

#include <QDialog>
#include <functional>
#include <memory>

class CAsmNotice;
class CWebBrowser2;
class QPushButton;
class QUrl;

class CAsmWebAdDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAsmWebAdDlg(std::shared_ptr<CAsmNotice> notice, QWidget* parent = nullptr);

    CWebBrowser2* Browser() const { return m_browser; }
    QPushButton* CloseButton() const { return m_close; }
    QPushButton* NoThanksButton() const { return m_noThanks; }

    // The remind-later dialog; tests answer it here. Returns the hours, or nothing for Cancel.
    std::function<bool(int& hours)> m_askLater;

private:
    void SetWindowSize();
    void OnLink(const QUrl& url);
    void OnNoThanks();

    std::shared_ptr<CAsmNotice> m_notice;
    CWebBrowser2* m_browser = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_noThanks = nullptr;
};
