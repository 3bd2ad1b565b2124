#pragma once
// The program's hover tip: a small pale box with a one- or several-line text shown beside the mouse
// pointer after the pointer has rested over its owner for a while, hidden again after a few seconds.
//
// Use by an owner widget (which must track the mouse, setMouseTracking(true)):
//   m_tip = new CVEYToolTip(this);  m_tip->SetText(...);
//   mouseMoveEvent  -> m_tip->Arm();
//   leaveEvent, focus loss, a new item under the pointer -> m_tip->SetEnabled(true);
// The tip shows only while its owner has the keyboard focus. With SetAskOwner(true) it emits NeedText
// just before it shows, so the owner can supply a text for what lies under the pointer (an empty text
// keeps the tip hidden). After it has hidden itself the tip stays disabled until the owner calls
// SetEnabled(true) again, so it shows at most once per stay of the pointer over the owner.

#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class CVEYToolTip : public QWidget {
    Q_OBJECT
public:
    // The owner is also the QObject parent: the tip dies with it.
    explicit CVEYToolTip(QWidget* owner);
    ~CVEYToolTip() override;

    QWidget* Owner() const { return m_owner; }

    // Trailing white space is dropped.
    void SetText(const QString& text);
    QString GetText() const { return m_text; }

    // Called by the owner on every mouse move over itself: (re)starts the show delay unless the tip is
    // showing or has nothing to show.
    void Arm();
    // Stores the enabled flag; a showing tip is hidden at once.
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return m_enabled; }
    // True while the tip is shown.
    bool IsShown() const { return m_shown; }

    // Sizes, paints and places the tip at a point in the owner's coordinates (plus the offsets).
    void ShowAt(const QPoint& ownerPos);
    QPoint Anchor() const { return m_anchor; }

    void SetAskOwner(bool ask) { m_askOwner = ask; }
    bool AskOwner() const { return m_askOwner; }
    void SetOffset(int dx, int dy) { m_dx = dx; m_dy = dy; }
    void SetShowDelay(int ms) { m_showDelay = ms; }
    int ShowDelay() const { return m_showDelay; }
    void SetVisibleTime(int ms) { m_visibleTime = ms; }
    int VisibleTime() const { return m_visibleTime; }
    // The font the tip draws with (its own font by default).
    void SetTipFont(const QFont& font);

signals:
    // Emitted to the owner just before the tip shows when AskOwner is set; the owner may call SetText.
    // (The owner message 0x7EE, lParam = the tip.)
    void NeedText(CVEYToolTip* tip);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnTimer();
    void HideTip();
    QSize TextSize() const;

    enum class Phase { None, Delay, Visible };

    QPointer<QWidget> m_owner;
    QString m_text;
    bool m_shown = false;
    bool m_enabled = true;
    bool m_askOwner = false;
    QPoint m_anchor;
    int m_dx = 16;
    int m_dy = 16;
    int m_visibleTime = 2500;
    int m_showDelay = 1000;
    QTimer m_timer;
    Phase m_phase = Phase::None;
};
