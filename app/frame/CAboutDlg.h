#pragma once
// "VEY Lumetra": the About box with the program's picture, the program, database and server versions,
// and credits strips. A left click anywhere switches it between its short and its expanded form, which
// is 20 pixels taller and shows a second strip along the bottom edge.

#include <QDialog>

class CCreditsStatic;
class CLogoStatic;
class CVEY2000App;
class QLabel;

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    CAboutDlg(const CVEY2000App& app, QWidget* parent = nullptr);
    ~CAboutDlg() override;

    bool IsExpanded() const { return m_expanded; }
    // As a left click does.
    void ToggleExpanded();

    QLabel* m_programVersion = nullptr; // 1429
    QLabel* m_databaseVersion = nullptr; // 1563
    QLabel* m_sqlVersion = nullptr;      // 1564
    CLogoStatic* m_logo = nullptr;       // 1546
    CCreditsStatic* m_strip1624 = nullptr;
    CCreditsStatic* m_strip1625 = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void PlaceBottomStrip();

    bool m_expanded = false;
    QSize m_collapsedSize;
};
