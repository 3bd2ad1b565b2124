#pragma once
// A one-line label made of text runs, each with its own colour, background and font style.

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

struct CVEYRichLabelItem {
    enum StyleBits : int { Bold = 1 << 24, Italic = 1 << 25, Underline = 1 << 26, ColourMask = 0xFFFFFF };

    CVEYRichLabelItem();
    CVEYRichLabelItem(const QString& text, int style, int background);

    QString text;
    int style = 0;           // bits 0-23 text colour (red in the low byte), 24 bold, 25 italic, 26 underline
    quint32 background = 0;  // colour behind the run
};

class CVEYRichLabel : public QWidget {
    Q_OBJECT
public:
    explicit CVEYRichLabel(QWidget* parent = nullptr);
    ~CVEYRichLabel() override;

    virtual bool SetItem(int index, const CVEYRichLabelItem& item);
    virtual CVEYRichLabelItem GetItem(int index) const;
    virtual bool AddText(const QString& text, int style, int background);
    virtual bool AddItem(const CVEYRichLabelItem& item);
    virtual bool RemoveItem(int index);
    virtual void RemoveAll();

    int GetCount() const { return int(m_items.size()); }
    // -1 means the system button face.
    void SetBkColor(int colour);
    QColor BkColor() const { return m_background; }

    static quint32 ButtonFace();
    // The font of a run of that style: the label's font, its letters as tall as the label.
    QFont RunFont(int style) const;

protected:
    void paintEvent(QPaintEvent*) override;
    // Paints the runs from x; returns the sum of their advances.
    int PaintRuns(QPainter& p, int x);

    QList<CVEYRichLabelItem> m_items;
    QColor m_background;
};
