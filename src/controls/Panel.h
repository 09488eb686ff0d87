#pragma once

#include <QFrame>

enum TPanelBevel { bvNone, bvLowered, bvRaised };

// A panel with a caption and raised or sunken edges (a header above a
// column of controls, a bar that holds buttons). Children are laid out by
// the owner. The caption is drawn with Alignment inside the edges.
class TPanel : public QFrame
{
    Q_OBJECT

public:
    explicit TPanel(QWidget* parent = nullptr);
    TPanel(const QString& caption, QWidget* parent = nullptr);

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    Qt::Alignment Alignment() const { return m_alignment; }
    void SetAlignment(Qt::Alignment alignment);
    TPanelBevel BevelOuter() const { return m_bevelOuter; }
    void SetBevelOuter(TPanelBevel bevel);
    TPanelBevel BevelInner() const { return m_bevelInner; }
    void SetBevelInner(TPanelBevel bevel);
    int BevelWidth() const { return m_bevelWidth; }
    void SetBevelWidth(int width);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateMargins();
    int edgeWidth() const;

    QString m_caption;
    Qt::Alignment m_alignment = Qt::AlignCenter;
    TPanelBevel m_bevelOuter = bvRaised;
    TPanelBevel m_bevelInner = bvNone;
    int m_bevelWidth = 1;
};
