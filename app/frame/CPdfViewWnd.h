#pragma once
// The program's own window for its PDF manuals: the pages one under another, zoom to the window's
// width, the file's name in the title. It needs no program of the desktop for PDF files.

#include <QWidget>

class QPdfDocument;
class QPdfView;

class CPdfViewWnd : public QWidget {
    Q_OBJECT
public:
    explicit CPdfViewWnd(QWidget* parent = nullptr);

    // Loads the file; false when it cannot be read as a PDF (the window is then not to be shown).
    bool Load(const QString& path);
    QString FilePath() const { return m_path; }
    int PageCount() const;

    // Shows the file in a window of its own (one per file: a second call raises it); nullptr when the
    // file cannot be read.
    static CPdfViewWnd* Show(const QString& path);

private:
    QPdfDocument* m_document;
    QPdfView* m_view;
    QString m_path;
};
