#pragma once
// The picture shown while the main window comes up; closed after 8 seconds or at the first key or
// mouse press anywhere in the program, which it swallows.

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>

class QTimer;

class CSplashWnd : public QWidget {
    Q_OBJECT
public:
    static void SetEnabled(bool enabled);
    static bool IsEnabled();
    static void ShowSplash(QWidget* owner);
    // Offered every event of the program first; true when the event was a key or button press that
    // closed the splash (the event is then consumed).
    static bool HideOnUserInput(const QEvent* event);
    static CSplashWnd* Instance();
    // 393 in the virtual-library mode, otherwise 392.
    static int PictureId();
    // Tells whether the library works in the virtual-library mode; installed by the application.
    static std::function<bool()> s_virtualLibraryMode;

    void HideSplashScreen();
    static constexpr int kCloseMs = 8000;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    explicit CSplashWnd(QWidget* owner, const QPixmap& picture);
    ~CSplashWnd() override;

    QPixmap m_picture;
    QTimer* m_timer = nullptr;
    static bool s_enabled;
    static QPointer<CSplashWnd> s_instance;
};
