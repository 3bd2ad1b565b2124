#pragma once
// Dialog 339 "Wiadomość specjalna VEY": the special message in an HTML view (no script engine) with
// "Zamknij". The page and its picture come from the notice object; a click on the picture opens the
// link in the desktop's browser (http and https only); a picture that cannot be shown hides the view.

#include <QDialog>
#include <memory>

class CVeyNetNotice;
class CWebBrowser2;
class QPushButton;
class QUrl;

class CVeyNetWebAdDlg : public QDialog {
    Q_OBJECT
public:
    explicit CVeyNetWebAdDlg(std::shared_ptr<CVeyNetNotice> notice, QWidget* parent = nullptr);

    CWebBrowser2* Browser() const { return m_browser; }
    QPushButton* CloseButton() const { return m_close; }
    // The page the view was given (empty when the view is hidden).
    const QString& PageHtml() const { return m_html; }

private:
    void SetWindowSize();
    void LoadPage();
    void OnLink(const QUrl& url);
    void OnClose();

    std::shared_ptr<CVeyNetNotice> m_notice;
    CWebBrowser2* m_browser = nullptr;
    QPushButton* m_close = nullptr;
    QString m_html;
};
