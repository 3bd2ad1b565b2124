#pragma once
// A group box whose caption is a check box: the check box enables or disables the controls inside the
// frame (or exactly the controls given with AddControl), and every click on it is announced to the
// dialog with CheckClicked.

#include <QGroupBox>
#include <QList>
#include <QPointer>
#include <QRect>

class QCheckBox;

class CVEYCheckGroupBox : public QGroupBox {
    Q_OBJECT
public:
    explicit CVEYCheckGroupBox(QWidget* parent = nullptr);
    explicit CVEYCheckGroupBox(const QString& title, QWidget* parent = nullptr);
    ~CVEYCheckGroupBox() override;

    // Called once when the dialog's controls exist: the caption moves into a checked check box, and the
    // dialog's enabled, visible tab-stop controls are collected.
    void Init();
    // Lists a control to follow the check box; once any control is listed, only listed controls follow.
    // Returns the number of listed controls.
    int AddControl(QWidget* control);
    // Checks or clears the box and enables or disables the controls; no CheckClicked.
    void SetCheck(int state);
    int GetCheck() const;
    QCheckBox* CheckBox() const { return m_check; }
    // The controls that the check box enables and disables now.
    QList<QWidget*> FollowingControls() const;

signals:
    // After each click on the check box, once its state has changed and before the controls follow
    // (the dialog message 3025 without parameters).
    void CheckClicked();

private:
    void OnClicked();
    void Apply(bool enable);
    bool InsideFrame(const QWidget* control) const;

    QCheckBox* m_check = nullptr;
    QRect m_frame;
    QList<QPointer<QWidget>> m_listed;
    QList<QPointer<QWidget>> m_collected;
};
