#pragma once
// The print preview window: a frame with a preview of the printer's pages that hands every printing
// step back to its CVEYPrinter. While it shows, it stands in for the program's main window.

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class CVEYPrinter;
class QPrintPreviewWidget;
class QPrinter;

class CVEYPrintPrev : public QMainWindow {
    Q_OBJECT
public:
    CVEYPrintPrev(CVEYPrinter* printer, QWidget* mainWindow, QWidget* owner);
    ~CVEYPrintPrev() override;

    // Runs the preview of the printer's content.
    virtual void StartPreview();
    // The printer is going away: nothing more is drawn.
    void DetachPrinter() { m_printer = nullptr; }
    CVEYPrinter* GetPrinter() const { return m_printer; }
    QPrintPreviewWidget* GetPreviewWidget() const { return m_view; }
    int GetPageCount() const;

    // The program's print command, run after the preview has closed when its Print button is pressed: it
    // prints the printer the preview showed through the window that laid it out and says whether it did.
    // Otherwise (or without one) the printer prints itself.
    static void SetPrintCommand(std::function<bool(CVEYPrinter& shown)> command);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnPaintRequested(QPrinter* printer);
    void OnPrint();
    void OnEndPrintPreview();
    void KeepToTheTop();

    CVEYPrinter* m_printer = nullptr;
    QPointer<QWidget> m_mainWindow;
    // The main window's state when the preview took its place (maximized, as a rule): a window manager
    // forgets it while the window is hidden.
    Qt::WindowStates m_mainState = Qt::WindowNoState;
    QPointer<QWidget> m_owner;
    QPointer<QObject> m_previousMain; // the application's main window before the preview
    QPrintPreviewWidget* m_view = nullptr;
    std::unique_ptr<QPrinter> m_previewPrinter;
    bool m_ended = false;
    bool m_atTheTop = true; // until the user moves about the pages
    bool m_scrolling = false;
};
