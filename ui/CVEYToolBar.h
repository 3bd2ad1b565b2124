#pragma once
// The main window's toolbar. The user may customise it (double-click, or Customize()): a small dialog
// adds, removes and orders the buttons offered by the owner's table. With a key and value name the
// layout is saved when customising ends and when the toolbar goes, and restored by the dialog's Reset,
// in the program's registry file.

#include <QList>
#include <QString>
#include <QToolBar>
#include <functional>

class QMainWindow;

// One entry of the table of buttons the customisation offers.
struct VeyToolButton {
    int bitmap = 0;
    int command = 0;        // 0 for a separator
    quint8 state = 0;
    quint8 style = 0;       // 1 (separator) or 0 (button)
    quintptr data = 0;
    int stringIndex = 0;
    QString text;
    bool IsSeparator() const { return style & 1; }
};

class CVEYToolBar : public QToolBar {
    Q_OBJECT
public:
    explicit CVEYToolBar(QWidget* parent = nullptr);
    ~CVEYToolBar() override;

    // actionFor maps a command to the owner's action; the table stays the owner's.
    bool Create(QMainWindow* parent, const QList<VeyToolButton>* table, const QString& subkey,
                const QString& valueName, std::function<QAction*(int command)> actionFor);
    void SetButtonCount(int count) { m_buttonCount = count; }

    // The customisation protocol, as the dialog uses it.
    bool GetButtonInfo(int index, VeyToolButton& entry, QString& text, int bufferChars) const;
    bool QueryInsert() const { return !isFloating(); }
    bool QueryDelete() const { return !isFloating(); }
    void ToolbarChanged();
    void EndAdjust();
    void Reset();

    // The buttons shown, as commands (0 a separator), left to right.
    QList<int> Layout() const { return m_layout; }
    void SetLayout(const QList<int>& commands);

    void Customize();

protected:
    bool event(QEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void SaveState();
    void RestoreState();
    void Rebuild();

    const QList<VeyToolButton>* m_table = nullptr;
    int m_buttonCount = 0;
    QString m_subkey;
    QString m_valueName;
    QList<int> m_layout;
    std::function<QAction*(int)> m_actionFor;
};
