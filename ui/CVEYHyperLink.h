#pragma once
// A label that is a link: blue text, underlined always or while the mouse is over it, the hand cursor,
// a tooltip, and a click that opens the target with the program the desktop associates with it.

#include <QLabel>
#include <QUrl>
#include <functional>

class CVEYHyperLink : public QLabel {
    Q_OBJECT
public:
    explicit CVEYHyperLink(QWidget* parent = nullptr);

    void SetWindowText(const QString& text);
    void SetURL(const QString& target);
    QString URL() const { return m_target; }
    // -1 underlined while hovering, 1 always, anything else never.
    void SetUnderline(int mode);
    int Underline() const { return m_underline; }
    void SetFitToText(bool fit) { m_fitToText = fit; }

    bool IsVisited() const { return m_visited; }
    bool IsHovering() const { return m_hovering; }
    QColor CurrentColour() const;

    quint32 m_linkColour;
    quint32 m_visitedColour;
    quint32 m_hoverColour;

    // Opens the target; returns the reason code of a failure (0 success; 2 file not found, 31 no
    // program associated). Replaceable for tests.
    static std::function<int(const QString& target)> s_opener;
    static QString FailureReason(int code);

    // Opens the target as a click does.
    void Open();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void ApplyLook();
    void FitToText();

    bool m_hovering = false;
    bool m_visited = false;
    int m_underline = -1;
    bool m_fitToText = true;
    QString m_target;
};
